/*
 * Hands the frame's functions to the host layer, so that its lock retries and fatal errors show on
 * the frame, and turns the host configuration into database settings. SettingsFromHostConfig takes
 * the values as they stand, so the configuration and node number must be set before it is called.
 */
#include "common/frame/host_wiring.h"

#include "common/frame/fatal_error.h"
#include "common/frame/frame.h"
#include "common/frame/host_config.h"
#include "common/host/locked_database.h"
#include "common/host/retry_display.h"

namespace common {

void ConnectHostToFrame() {
  RetryDisplay display;
  display.show_status = &ShowStatus;
  // A default argument does not carry over to a pointer, so callers through it must supply
  // through_stop themselves.
  display.pause = &TickDelay;
  display.end_run_for_stop = &EndRunForStop;
  SetRetryDisplay(display);
  SetDefaultFatalReport(&FatalError);
}

FileDatabaseSettings SettingsFromHostConfig() {
  const HostConfig& config = TheHostConfig();
  FileDatabaseSettings settings;
  settings.file_db_path = config.FileDbPath().str();
  settings.save_mode = config.FileDbSaveMode() == 2;
  settings.shared = config.NetworkType() != 0;
  settings.file_db_options = config.FileDbOptions();
  settings.run_lock = settings.shared ? RunLockScope::kNode : RunLockScope::kWholeDatabase;
  settings.node = static_cast<uint16_t>(NodeId());
  settings.report_on_stderr = true;
  return settings;
}

}  // namespace common
