/*
 * Routes the steps of a lock retry through one process-wide set of hooks, copied on install so
 * that the caller's struct need not outlive the call.
 */
#include "common/host/retry_display.h"

#include "platform/env.h"

namespace common {
namespace {

RetryDisplay g_display;

}  // namespace

void SetRetryDisplay(const RetryDisplay& display) { g_display = display; }

void ShowRetryStatus(std::string_view text) {
  if (g_display.show_status != nullptr) g_display.show_status(text);
}

void PauseBeforeRetry(uint32_t milliseconds, bool through_stop) {
  if (g_display.pause != nullptr) {
    g_display.pause(milliseconds, through_stop);
    // The hook replaces the sleep; without this return the station would wait twice.
    return;
  }
  platform::CurrentEnv()->SleepMillis(milliseconds);
}

void EndRunForRetryStop() {
  if (g_display.end_run_for_stop != nullptr) g_display.end_run_for_stop();
}

}  // namespace common
