#include "common/host/lock_retry.h"

#include <string>

#include "common/host/locked_database.h"
#include "common/host/retry_display.h"
#include "common/host/retry_jitter.h"
#include "engine/status.h"
#include "platform/stop_signals.h"

namespace common {
namespace {

RetryJitter g_jitter;
uint32_t g_retries_seen = 0;

}  // namespace

uint32_t LockRetriesSeen() { return g_retries_seen; }

uint32_t NextRetryPauseMs() { return kLockRetryPauseMs + g_jitter.Next(500); }

bool CheckResult(LockedDatabase& db, std::string_view word) {
  if (engine::EngineOk()) {
    if (db.retry_count_ > 0) ShowRetryStatus(kRetryErase);
    db.retry_count_ = 0;
    return true;
  }
  switch (engine::EngineErrorClass()) {
    case engine::ErrorClass::kRetry: {
      // A program told to stop while it waits for another station leaves
      // here rather than after its remaining retries, but only outside a
      // change: one under the table lock is never left half done.
      const bool in_change = db.lock_depth_ > 0;
      if (!in_change && platform::StopRequested()) EndRunForRetryStop();
      if (db.retry_count_ >= kLockRetryLimit) {
        db.Fatal("Unable lock database after 50 retries!");
        return true;
      }
      ShowRetryStatus(RetryNote(db.retry_count_));
      db.retry_count_ = static_cast<int16_t>(db.retry_count_ + 1);
      ++g_retries_seen;  // unsigned: wraps by definition
      PauseBeforeRetry(NextRetryPauseMs(), /*through_stop=*/in_change);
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
