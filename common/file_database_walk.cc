/*
 * Passes each step of a walk over index 1 to the program's current file database, so Open must
 * come first and RewindIndex restarts what NextEntry continues.
 */
#include "common/file_database_walk.h"

#include "common/file_database.h"

namespace common {

bool FileDatabaseWalk::Open() { return OpenFileDatabase(SettingsFromHostConfig()); }

void FileDatabaseWalk::Close() { CloseFileDatabase(); }

int32_t FileDatabaseWalk::EntryCount(int key) { return CurrentFileDatabase()->EntryCount(key); }

void FileDatabaseWalk::RewindIndex() { CurrentFileDatabase()->RewindIndex(1); }

bool FileDatabaseWalk::NextEntry(uint32_t* reference) {
  int32_t found = 0;
  KeyText key;
  // The entry's key text is dropped; the reference is written even when the result is false.
  bool more = CurrentFileDatabase()->NextEntry(1, &found, &key);
  *reference = static_cast<uint32_t>(found);
  return more;
}

void FileDatabaseWalk::ReadRecord(uint32_t reference, FileRecord* record) {
  CurrentFileDatabase()->ReadRecord(static_cast<int32_t>(reference), record->data());
}

}  // namespace common
