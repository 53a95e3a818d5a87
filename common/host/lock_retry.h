// Lock retries of the host database layer.
//
// Every engine call made for a LockedDatabase runs in a loop:
//
//   do { engine call } while (!CheckResult(db, "read"));
//
// CheckResult accepts success and the expected outcomes (not found, end of
// index), retries lock conflicts up to 50 times with a "Lock retry #" counter
// at the console's status place and a random pause of 500 to 999 ms, and ends
// the program through the database's Fatal for everything else. A stop
// request (SIGTERM, SIGHUP, SIGQUIT) ends the pause, and a conflict met
// while one is pending ends the run, except inside a change under the table
// lock, whose retries go on. The note, the pause and the end of the run are
// the hooks of retry_display.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/host/retry_note.h"

namespace common {

class LockedDatabase;

inline constexpr uint32_t kLockRetryPauseMs = 500;  // plus 0 to 499 at random

// Judges the engine's last outcome for `db`; false means "repeat the call".
// `word` names the operation in a fatal message ("Unable to <word> database!").
// When a test's fatal hook returns, the outcome is accepted so that the
// caller's loop ends; the caller sees EngineOk() false.
bool CheckResult(LockedDatabase& db, std::string_view word);

// The pause between retries: 500 ms plus a pseudo-random 0 to 499 ms, so that
// two stations that collided do not retry in step.
uint32_t NextRetryPauseMs();

// Lock retries taken in this run so far, by every database (for load tests).
uint32_t LockRetriesSeen();

}  // namespace common
