/*
 * Runs the common opening steps in order: the screen attribute is read after the console opens and
 * before the host starts.
 */
#include "common/frame/program_start.h"

#include "common/frame/frame.h"
#include "common/frame/startup.h"
#include "platform/console.h"

namespace common {

uint8_t StartProgram(bool wants_usage, std::span<const std::string_view> usage, int min_rows) {
  InitializeSharedServices(min_rows);
  if (wants_usage) ShowUsage(usage);
  uint8_t saved_attribute = platform::CurrentAttribute();
  if (!StartHost()) EndRun(1);
  return saved_attribute;
}

}  // namespace common
