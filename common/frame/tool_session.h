// The host and its file database for a tool that works on a host
// installation without a program's frame (the soak writer, the benchmarks):
// the shared services, StartHost and OpenFileDatabase with the host's own
// settings, and the way back.
#pragma once

namespace common {

// False when the host does not start (StartHost printed why) or when the
// file database does not open: then "<program>: cannot open the file
// database" goes to standard error and the host is stopped again.
bool StartToolSession();

// Closes the file database and stops the host, after a successful start.
void StopToolSession();

}  // namespace common
