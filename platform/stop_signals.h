// Being told to stop, and losing standard output.
//
// SIGTERM, SIGHUP and SIGQUIT ask the program to stop. The handler only
// notes the signal; the program stops at its next safe point (where Esc
// would stop it, or while it waits), leaves through its normal exit path so
// that the tables it has open are closed, and ends with 128 + the signal
// number. SIGPIPE is ignored: a write to a closed pipe fails instead, the
// output is noted as lost and dropped, and the work on the files goes on;
// such a run ends with exit code 1.
#pragma once

namespace platform {

// Installs the handlers (once; later calls do nothing). A stop signal that
// was ignored when the program started (nohup) stays ignored. No handler
// restarts an interrupted call, so a blocking wait ends when a stop comes.
void InstallStopHandlers();

// The signal that asked for the stop, 0 while none has; the first one
// counts.
int StopSignal();
inline bool StopRequested() { return StopSignal() != 0; }

// Standard output could not be written (a closed pipe, a lost terminal, a
// full disk). Safe in a signal handler.
void NoteOutputLost();
bool OutputLost();

// The exit code of a run that ends with `exit_code`: one that would end
// with 0 ends with 128 + the signal after a stop request, else with 1 when
// it lost its output. Other codes (failures, Ctrl-Break) stay.
int FinalExitCode(int exit_code);

// What a stop signal does, for tests in a child process.
void RequestStop(int signal_number);

}  // namespace platform
