#include "common/walk_step.h"

#include <cstring>

#include "common/lock_retry.h"
#include "common/var_record.h"
#include "engine/key_search.h"
#include "engine/status.h"
#include "engine/table_locks.h"

namespace common {
namespace {

// Releases the walk's read lock. What ran under it keeps its outcome, unless
// the release itself fails.
void ReleaseReadLock(engine::IsamTable* table) {
  const bool ok = engine::EngineOk();
  const uint16_t error = engine::EngineError();
  engine::TableUnlock(table);
  if (engine::EngineOk()) {
    engine::Engine().ok = ok;
    engine::Engine().error = error;
  }
}

}  // namespace

bool NextEntryAndRecord(LockedDatabase& db, int key_number, int32_t* reference, KeyText* key,
                        uint8_t* record) {
  engine::IsamTable* table = db.table();
  if (!engine::TableIsShared(table) || engine::TableHasReadLock(table) ||
      engine::TableHasWriteLock(table)) {
    if (!db.NextEntry(key_number, reference, key)) return false;
    db.ReadRecord(*reference, record);
    return true;
  }
  // A retry repeats only what has not succeeded yet: a step already made is
  // not made again, or an entry would be skipped.
  bool stepped = false;
  uint16_t length = 0;
  do {
    engine::TableReadLock(table);
    if (engine::EngineOk()) {
      if (!stepped) {
        engine::KeyStepForward(table, key_number, reference, key);
        stepped = engine::EngineOk();
      }
      if (stepped) {
        // The read sees the read lock held and takes none of its own.
        length = db.max_record_length();
        ReadVarRecord(table, *reference, record, &length);
      }
      ReleaseReadLock(table);
    }
  } while (!CheckResult(db, "read"));
  if (!stepped) return false;
  std::memset(record + length, 0, static_cast<std::size_t>(db.max_record_length() - length));
  return true;
}

}  // namespace common
