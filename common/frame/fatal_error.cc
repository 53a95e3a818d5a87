/*
 * Ends the program with a full-screen report; the window is widened to all rows first, so the
 * clear also wipes the frame's title bar and status row.
 */
#include "common/frame/fatal_error.h"

#include <string>

#include "platform/console.h"
#include "platform/text.h"

namespace common {

void FatalError(std::string_view message, int16_t code) {
  platform::SetOutputWindow(1, 1, 80, platform::ScreenRows());
  platform::ClearOutputWindow();
  platform::Text255 line("Fatal Error - ");
  line += message;
  line += " Code - ";
  line += std::to_string(code);
  platform::LineOutput(line, true);
  platform::ExitProgram(1);
}

}  // namespace common
