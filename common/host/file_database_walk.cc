/*
 * Steps through the file database by its index 1. last_reference_ and last_key_ carry the position
 * from one step to the next and are shared by NextEntry and NextRecord, so Open and then
 * RewindIndex come before the first step.
 */
#include "common/host/file_database_walk.h"

#include "common/host/file_database.h"
#include "common/host/walk_step.h"
#include "engine/status.h"

namespace common {

// Without a settings source the walk does not open; the settings are asked for again at each Open.
bool FileDatabaseWalk::Open() { return settings_ != nullptr && OpenFileDatabase(settings_()); }

void FileDatabaseWalk::Close() { CloseFileDatabase(); }

int32_t FileDatabaseWalk::EntryCount(int key) { return CurrentFileDatabase()->EntryCount(key); }

void FileDatabaseWalk::RewindIndex() {
  CurrentFileDatabase()->RewindIndex(1);
  last_reference_ = 0;
  last_key_ = KeyText();
}

bool FileDatabaseWalk::NextEntry(uint32_t* reference) {
  bool more = CurrentFileDatabase()->NextEntry(1, &last_reference_, &last_key_);
  *reference = static_cast<uint32_t>(last_reference_);
  return more;
}

bool FileDatabaseWalk::ReadRecord(uint32_t reference, FileRecord* record) {
  CurrentFileDatabase()->ReadRecord(static_cast<int32_t>(reference), record->data());
  // The outcome of the read is in the engine's status, so it is taken before another engine call
  // can change it.
  return engine::EngineOk();
}

bool FileDatabaseWalk::NextRecord(uint32_t* reference, FileRecord* record) {
  // The walks count fields of the fixed part only: its first section holds
  // it, and the long text's sections are not read.
  bool more = NextEntryAndRecord(*CurrentFileDatabase(), 1, &last_reference_, &last_key_,
                                 record->data(), static_cast<uint16_t>(kFileRecordFixedLength));
  *reference = static_cast<uint32_t>(last_reference_);
  return more;
}

}  // namespace common
