// How the host database's lock retries reach the console: the note at the
// status place, the pause between two retries and the end of a run told to
// stop while it waits. The host layer knows no console of its own: the
// program's start-up installs the console frame's (host_wiring.h), as it
// gives the keyword index its lock and status display.
#pragma once

#include <cstdint>
#include <string_view>

namespace common {

struct RetryDisplay {
  // Writes a short text at the console's status place.
  void (*show_status)(std::string_view text) = nullptr;
  // Waits about `milliseconds`; a requested stop ends the wait early,
  // unless `through_stop`.
  void (*pause)(uint32_t milliseconds, bool through_stop) = nullptr;
  // Ends the run of a program told to stop; does not return.
  void (*end_run_for_stop)() = nullptr;
};

// Installs `display` for the rest of the run. A hook left unset is a station
// without a console: nothing is shown, the pause is a plain sleep of the
// current Env, and a stop request does not end the run here.
void SetRetryDisplay(const RetryDisplay& display);

// The installed hooks, or what stands for an unset one.
void ShowRetryStatus(std::string_view text);
void PauseBeforeRetry(uint32_t milliseconds, bool through_stop);
void EndRunForRetryStop();

}  // namespace common
