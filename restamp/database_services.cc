/*
 * Carries out lookups, reads and updates on the program's current file database. The outcome is
 * taken from the engine's status, so EngineOk() has to be asked before any other database call is
 * made. Db() dereferences the current database, which must therefore exist.
 */
#include "restamp/database_services.h"

#include "common/frame/host_wiring.h"
#include "common/host/file_database.h"
#include "engine/status.h"

namespace restamp {
namespace {

common::FileDatabase& Db() { return *common::CurrentFileDatabase(); }

}  // namespace

bool DatabaseServices::Open() { return common::OpenFileDatabase(common::SettingsFromHostConfig()); }
void DatabaseServices::Close() { common::CloseFileDatabase(); }
void DatabaseServices::Lock() { Db().Lock(); }
void DatabaseServices::Unlock() { Db().Unlock(); }

bool DatabaseServices::SeekKey2(const common::FileKey& key, uint32_t* reference) {
  // The seek gets a copy because the caller's key is const. The reference is stored even when the
  // seek fails, so it counts only if the answer is true.
  common::KeyText found = key;
  int32_t at = 0;
  Db().SeekEntry(2, &at, &found);
  *reference = static_cast<uint32_t>(at);
  return engine::EngineOk();
}

bool DatabaseServices::ReadRecord(uint32_t reference, common::FileRecord* record) {
  Db().ReadRecord(static_cast<int32_t>(reference), record->data());
  return engine::EngineOk();
}

bool DatabaseServices::UpdateByPrimaryKey(const common::FileRecord& old_record,
                                          const common::FileRecord& new_record) {
  common::FileRecord stored = old_record;  // re-read into this copy by key 1
  Db().UpdateByPrimaryKey(stored.data(), new_record.data());
  return engine::EngineOk();
}

}  // namespace restamp
