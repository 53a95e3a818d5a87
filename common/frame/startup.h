// How every program of the suite begins and ends: the shared services in
// their order, finding the host installation (MAKEWILD.DAT), the node
// number, the engine, and NODEINFO.DAT held open for the whole run.
#pragma once

#include "common/frame/host_config.h"
#include "common/frame/host_file.h"

namespace common {

// Brings up every shared service once, in order: the console, the upper-case
// table, the multitasker detection, the keyword index's word character sets,
// the host database's retry display and fatal report (host_wiring.h).
// The engine needs nothing before EngineStart (which installs its exit
// procedure). A terminal of fewer than `min_rows` rows, too small for the
// program's screen, runs the program in line mode.
void InitializeSharedServices(int min_rows = 25);

// Finds MAKEWILD.DAT (WCHOME, else the current directory, the program's own
// directory and PATH), sets HomeDir, reads the first record into `config`
// and accepts only a version 4 host. Of the screen's messages it prints
// only "Only compatible with Version 4.x of the BBS." (with the file, what
// was read and what was expected on standard error); the caller reports
// every failure.
bool LocateHost(HostConfig& config);

// LocateHost into the host configuration, the node number from WCNODEID
// (1 when missing or not a number), the engine started in the host's
// network mode for that station, NODEINFO.DAT opened (a failure there ends
// the program through FatalError). Prints its own failure message and
// returns false when the program cannot go on.
bool StartHost();

// Closes NODEINFO.DAT (a failure ends the program through FatalError), then
// stops the engine. Once, after a successful StartHost; a program that ends
// without calling it (a fatal report, a stop request met while waiting for
// another station) has it called by the exit path.
void StopHost();

// NODEINFO.DAT while the program runs (record length 241).
const HostFile& NodeInfoFile();

inline constexpr uint16_t kNodeInfoRecordSize = 241;

}  // namespace common
