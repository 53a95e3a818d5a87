/*
 * Keeps two flags, the first stop signal and lost output, and turns them into the exit code. The
 * handler only sets its flag; the program has to ask for it.
 */
#include "platform/stop_signals.h"

#include <csignal>
#include <initializer_list>

namespace platform {
namespace {

volatile std::sig_atomic_t g_stop_signal = 0;
volatile std::sig_atomic_t g_output_lost = 0;

extern "C" void OnStopSignal(int signal_number) {
  if (g_stop_signal == 0) g_stop_signal = signal_number;
}

}  // namespace

void InstallStopHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnStopSignal;
  action.sa_flags = 0;  // no SA_RESTART: sleeps and polls end at the signal
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction before {};
    // A signal already ignored at the start, such as SIGHUP under nohup, stays ignored.
    if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
  std::signal(SIGPIPE, SIG_IGN);
}

int StopSignal() { return g_stop_signal; }

void NoteOutputLost() { g_output_lost = 1; }

bool OutputLost() { return g_output_lost != 0; }

// An error code of the program's own wins; otherwise SIGTERM, 15, gives 143, even when output was
// lost.
int FinalExitCode(int exit_code) {
  if (exit_code != 0) return exit_code;
  if (g_stop_signal != 0) return 128 + g_stop_signal;
  return g_output_lost != 0 ? 1 : 0;
}

void RequestStop(int signal_number) { OnStopSignal(signal_number); }

}  // namespace platform
