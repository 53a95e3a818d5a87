// What joins the host database to the program frame: the console frame's
// lock-retry display and fatal report installed in the host layer, and the
// file database's settings taken from the host configuration.
#pragma once

#include "common/host/file_database.h"

namespace common {

// Installs the frame's status place, tick pause and stop ending as the lock
// retries' display (retry_display.h) and FatalError as the default fatal
// report (locked_database.h). InitializeSharedServices calls it; a tool
// that uses the host database without it calls it itself.
void ConnectHostToFrame();

// The settings from the program's host configuration: the run lock of
// NodeId on a shared database, of the whole database in network mode 0,
// and the lines on standard error.
FileDatabaseSettings SettingsFromHostConfig();

}  // namespace common
