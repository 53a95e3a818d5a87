#include "common/host/walk_step.h"

#include <algorithm>
#include <cstring>

#include "common/host/lock_retry.h"
#include "common/host/var_record.h"
#include "engine/key_search.h"
#include "engine/status.h"
#include "engine/table_locks.h"

namespace common {

bool NextEntryAndRecord(LockedDatabase& db, int key_number, int32_t* reference, KeyText* key,
                        uint8_t* record, uint16_t length) {
  engine::IsamTable* table = db.table();
  if (!engine::TableLocks(table).unlocked_shared()) {
    if (!db.NextEntry(key_number, reference, key)) return false;
    db.ReadRecordStart(*reference, record, length);
    return true;
  }
  // A retry repeats only what has not succeeded yet: a step already made is
  // not made again, or an entry would be skipped.
  bool stepped = false;
  const uint16_t capacity = std::min(length, db.max_record_length());
  uint16_t read = 0;
  do {
    engine::TableReadLock(table);
    if (engine::EngineOk()) {
      if (!stepped) {
        engine::KeyStepForward(table, key_number, reference, key);
        stepped = engine::EngineOk();
      }
      if (stepped) {
        // The read sees the read lock held and takes none of its own.
        read = capacity;
        ReadVarRecord(table, *reference, record, &read);
      }
      ReleaseReadLock(table);
    }
  } while (!CheckResult(db, "read"));
  if (!stepped) return false;
  std::memset(record + read, 0, static_cast<std::size_t>(db.max_record_length() - read));
  return true;
}

}  // namespace common
