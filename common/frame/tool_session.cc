/*
 * Opens the file database on top of a started host, whose configuration supplies the settings, and
 * closes the two in reverse order.
 */
#include "common/frame/tool_session.h"

#include "common/frame/host_wiring.h"
#include "common/frame/startup.h"
#include "common/host/file_database.h"
#include "platform/standard_error.h"

namespace common {

bool StartToolSession() {
  InitializeSharedServices();
  if (!StartHost()) return false;
  if (!OpenFileDatabase(SettingsFromHostConfig())) {
    platform::ReportToStandardError("cannot open the file database");
    StopHost();
    return false;
  }
  return true;
}

void StopToolSession() {
  CloseFileDatabase();
  StopHost();
}

}  // namespace common
