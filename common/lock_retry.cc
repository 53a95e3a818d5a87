#include "common/lock_retry.h"

#include <string>

#include "common/frame.h"
#include "common/locked_database.h"
#include "engine/status.h"
#include "platform/env.h"
#include "platform/stop_signals.h"

namespace common {
namespace {

uint32_t g_random_state = 0;
uint32_t g_retries_seen = 0;

}  // namespace

uint32_t LockRetriesSeen() { return g_retries_seen; }

uint32_t NextRetryPauseMs() {
  if (g_random_state == 0) {
    auto seed = static_cast<uint32_t>(platform::CurrentEnv()->MonotonicMillis());
    g_random_state = (seed * 2654435761u) | 1u;  // never 0: xorshift would stay there
  }
  // xorshift32
  g_random_state ^= g_random_state << 13;
  g_random_state ^= g_random_state >> 17;
  g_random_state ^= g_random_state << 5;
  return kLockRetryPauseMs + g_random_state % 500;
}

bool CheckResult(LockedDatabase& db, std::string_view word) {
  if (engine::EngineOk()) {
    if (db.retry_count_ > 0) ShowStatus(kRetryErase);
    db.retry_count_ = 0;
    return true;
  }
  switch (engine::EngineErrorClass()) {
    case engine::ErrorClass::kRetry: {
      // A program told to stop while it waits for another station leaves
      // here rather than after its remaining retries, but only outside a
      // change: one under the table lock is never left half done.
      const bool in_change = db.lock_depth_ > 0;
      if (!in_change && platform::StopRequested()) EndRunForStop();
      if (db.retry_count_ >= kLockRetryLimit) {
        db.Fatal("Unable lock database after 50 retries!");
        return true;
      }
      std::string note = "Lock retry #" + std::to_string(db.retry_count_);
      ShowStatus(note);
      db.retry_count_ = static_cast<int16_t>(db.retry_count_ + 1);
      ++g_retries_seen;  // unsigned: wraps by definition
      TickDelay(NextRetryPauseMs(), /*through_stop=*/in_change);
      return false;
    }
    case engine::ErrorClass::kRolledBack:
    case engine::ErrorClass::kFatal: {
      std::string message = "Unable to ";
      message += word;
      message += " database!";
      db.Fatal(message);
      return true;
    }
    default:
      return true;  // not found or end of index: the caller reads EngineOk()
  }
}

}  // namespace common
