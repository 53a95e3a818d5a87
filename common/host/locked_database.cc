#include "common/host/locked_database.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/host/lock_retry.h"
#include "common/host/refused_open.h"
#include "common/host/var_record.h"
#include "engine/change_unit.h"
#include "engine/key_maintenance.h"
#include "engine/key_search.h"
#include "engine/status.h"
#include "engine/table_figures.h"
#include "engine/table_locks.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/standard_error.h"

namespace common {
namespace {

FatalReport g_fatal_report = nullptr;
FatalReport g_default_fatal_report = nullptr;

// Longest table name the engine takes.
constexpr std::size_t kMaxTableName = 192;

}  // namespace

void SetDefaultFatalReport(FatalReport report) { g_default_fatal_report = report; }

void SetFatalReport(FatalReport report) { g_fatal_report = report; }

void ReportFatal(std::string_view message, int16_t code) {
  if (g_fatal_report != nullptr) {
    g_fatal_report(message, code);
    return;
  }
  if (g_default_fatal_report != nullptr) {
    g_default_fatal_report(message, code);
    return;
  }
  // No report installed: a tool without a console. The run still ends.
  platform::ReportToStandardError("Fatal Error - " + std::string(message) + " Code - " +
                                  std::to_string(code));
  platform::ExitProgram(1);
}

LockedDatabase::~LockedDatabase() { CloseTable(); }

bool LockedDatabase::Init(std::string_view base_name, bool save, bool shared, uint16_t primary_key,
                          uint16_t max_record_length) {
  lock_depth_ = 0;
  retry_count_ = 0;
  primary_key_ = primary_key;
  max_record_length_ = max_record_length;
  std::string name(base_name.substr(0, std::min(base_name.size(), kMaxTableName)));

  // Only a data file whose name is not in its directory at all is created.
  // Whatever else is there under the name (a file that cannot be opened, a
  // directory, a symbolic link to a disk that is not mounted or in a loop)
  // is left to the open below, and a directory that cannot be searched
  // fails at once: creating would delete the table's other files and lose
  // the database.
  uint16_t found = platform::CurrentEnv()->NameExists(name + ".DAT");
  if (found != platform::kDosOk && found != platform::kDosFileNotFound) return false;
  bool created = false;
  if (found == platform::kDosFileNotFound) {
    TableShape shape;
    GetFileDescription(&shape);
    engine::TableCreate(
        name, shape.section_length, shape.key_count,
        std::span<const engine::KeyDescription>(shape.keys.data(), shape.key_count));
    if (!engine::EngineOk()) return false;
    created = true;
  }
  if (!OpenTable(name, save, shared)) return false;
  if (created) AfterCreate();
  return true;
}

// Lock conflicts are retried as everywhere else; any other failure to open
// fails the opening (the programs then say they could not initialise the
// database) instead of going on without a table. A shared open that Linux
// refuses (a dialog file that is a directory) is such a conflict too: when
// the first retry is refused as well, the reason may be said.
bool LockedDatabase::OpenTable(const std::string& name, bool save, bool shared) {
  for (;;) {
    engine::IsamTable* table = nullptr;
    engine::TableOpen(&table, name, false, false, save, shared);
    if (engine::EngineOk()) {
      table_ = table;
      engine::TableShape figures;
      if (engine::GetTableShape(table, &figures)) key_count_ = figures.key_count;
      CheckResult(*this, "open");
      return true;
    }
    if (engine::EngineErrorClass() != engine::ErrorClass::kRetry) return false;
    if (retry_count_ == 1 && explain_refused_open_) ReportRetriedTableRefusal(name);
    if (CheckResult(*this, "open")) return false;  // gave up after the last retry
  }
}

void LockedDatabase::CloseTable() {
  if (table_ == nullptr) return;
  if (!engine::TableIsOpen(table_)) {  // closed already, by the engine's exit procedure
    table_ = nullptr;
    return;
  }
  do {
    engine::TableClose(&table_);
  } while (!CheckResult(*this, "close"));
  table_ = nullptr;
}

uint16_t LockedDatabase::StoredLength(const uint8_t* record) {
  return std::min(RecordLength(record), max_record_length_);
}

void LockedDatabase::ReadRecord(int32_t reference, uint8_t* record) {
  ReadRecordStart(reference, record, max_record_length_);
}

void LockedDatabase::ReadRecordStart(int32_t reference, uint8_t* record, uint16_t length) {
  const uint16_t capacity = std::min(length, max_record_length_);
  uint16_t read = 0;
  do {
    read = capacity;
    ReadVarRecord(table_, reference, record, &read);
  } while (!CheckResult(*this, "read"));
  std::memset(record + read, 0, static_cast<std::size_t>(max_record_length_ - read));
}

void LockedDatabase::AddRecordData(int32_t* reference, const uint8_t* record) {
  uint16_t length = StoredLength(record);
  do {
    AddVarRecord(table_, reference, record, length);
  } while (!CheckResult(*this, "write"));
}

void LockedDatabase::UpdateRecordData(int32_t reference, const uint8_t* record) {
  uint16_t length = StoredLength(record);
  do {
    UpdateVarRecord(table_, reference, record, length);
  } while (!CheckResult(*this, "write"));
}

void LockedDatabase::DeleteRecordData(int32_t reference) {
  do {
    DeleteVarRecord(table_, reference);
  } while (!CheckResult(*this, "write"));
}

bool LockedDatabase::Add(int32_t* reference, const uint8_t* record) {
  Lock();
  if (FindEntry(primary_key_, reference, BuildKey(record, primary_key_))) {
    Unlock();
    return false;
  }
  AddRecordData(reference, record);
  if (!engine::EngineOk()) {
    Fatal("Unable to add record to database!");
    return false;
  }
  for (int n = 1; n <= key_count(); ++n) {
    KeyText key = BuildKey(record, n);
    if (key.empty()) continue;
    AddEntry(n, *reference, key);
    if (!engine::EngineOk()) {
      Fatal("Unable to add key to index!");
      return false;
    }
  }
  Unlock();
  return true;
}

void LockedDatabase::Update(int32_t reference, const uint8_t* old_record,
                            const uint8_t* new_record) {
  Lock();
  // Each key is built once from each record; the keys that differ are
  // removed and added, then the record itself is rewritten. The rewrite
  // comes last: its first section changes in place, and in save mode the
  // journal's record rewrite entry carries it, so it ends the change.
  const int keys = std::min(key_count(), engine::kMaxIndexes);
  std::array<KeyText, engine::kMaxIndexes + 1> old_keys;
  std::array<KeyText, engine::kMaxIndexes + 1> new_keys;
  for (int n = 1; n <= keys; ++n) {
    old_keys[n] = BuildKey(old_record, n);
    new_keys[n] = BuildKey(new_record, n);
  }
  for (int n = 1; n <= keys; ++n) {
    if (old_keys[n].empty() || old_keys[n] == new_keys[n]) continue;
    DeleteEntry(n, reference, old_keys[n]);
    if (!engine::EngineOk()) {
      Fatal("Unable to delete key!");
      return;
    }
  }
  for (int n = 1; n <= keys; ++n) {
    if (new_keys[n].empty() || new_keys[n] == old_keys[n]) continue;
    AddEntry(n, reference, new_keys[n]);
    if (!engine::EngineOk()) {
      Fatal("Unable to add key to index!");
      return;
    }
  }
  UpdateRecordData(reference, new_record);
  if (!engine::EngineOk()) {
    Fatal("Unable to delete record!");
    return;
  }
  Unlock();
}

void LockedDatabase::Delete(int32_t reference, const uint8_t* record) {
  Lock();
  for (int n = 1; n <= key_count(); ++n) {
    KeyText key = BuildKey(record, n);
    if (key.empty()) continue;
    DeleteEntry(n, reference, key);
    if (!engine::EngineOk()) {
      Fatal("Unable to delete key from index!");
      return;
    }
  }
  DeleteRecordData(reference);
  if (!engine::EngineOk()) {
    Fatal("Unable to delete record from database!");
    return;
  }
  Unlock();
}

void LockedDatabase::Fatal(std::string_view message) {
  ReportFatal(message, static_cast<int16_t>(engine::EngineError()));
}

void LockedDatabase::Warn(std::string_view /*message*/) {}

// What is done between the outermost Lock and Unlock is one change unit of
// the engine: in save mode a station that dies in the middle leaves a
// journal that undoes all of it.
void LockedDatabase::Lock() {
  if (lock_depth_ == 0) {
    do {
      engine::TableWriteLock(table_);
    } while (!CheckResult(*this, "lock"));
    // Only a lock taken starts a unit (a test's fatal report returns).
    if (engine::EngineOk()) engine::TableBeginChange(table_);
  }
  ++lock_depth_;
}

void LockedDatabase::Unlock() {
  if (lock_depth_ == 0) return;  // an unmatched Unlock releases nothing
  if (--lock_depth_ == 0) {
    do {
      engine::TableEndChange(table_);
    } while (!CheckResult(*this, "unlock"));
    do {
      engine::TableUnlock(table_);
    } while (!CheckResult(*this, "unlock"));
  }
}

void LockedDatabase::AddEntry(int key_number, int32_t reference, const KeyText& key) {
  do {
    engine::KeyInsert(table_, key_number, reference, key);
  } while (!CheckResult(*this, "write"));
}

void LockedDatabase::DeleteEntry(int key_number, int32_t reference, const KeyText& key) {
  do {
    engine::KeyRemove(table_, key_number, reference, key);
  } while (!CheckResult(*this, "write"));
}

bool LockedDatabase::FindEntry(int key_number, int32_t* reference, const KeyText& key) {
  do {
    engine::KeyLookup(table_, key_number, reference, key);
  } while (!CheckResult(*this, "write"));
  return engine::EngineOk();
}

int32_t LockedDatabase::EntryCount(int key_number) {
  int32_t count = 0;
  do {
    count = engine::KeyTotal(table_, key_number);
  } while (!CheckResult(*this, "read"));
  return count;
}

void LockedDatabase::RewindIndex(int key_number) {
  do {
    engine::KeyRewind(table_, key_number);
  } while (!CheckResult(*this, "read"));
}

bool LockedDatabase::NextEntry(int key_number, int32_t* reference, KeyText* key) {
  do {
    engine::KeyStepForward(table_, key_number, reference, key);
  } while (!CheckResult(*this, "read"));
  return engine::EngineOk();
}

void LockedDatabase::SeekEntry(int key_number, int32_t* reference, KeyText* key) {
  do {
    engine::KeyLookupAtLeast(table_, key_number, reference, key);
  } while (!CheckResult(*this, "read"));
}

void LockedDatabase::UpdateByPrimaryKey(uint8_t* old_record, const uint8_t* new_record) {
  Lock();
  int32_t reference = 0;
  if (FindEntry(primary_key_, &reference, BuildKey(old_record, primary_key_))) {
    ReadRecord(reference, old_record);
    if (engine::EngineOk()) Update(reference, old_record, new_record);
  }
  // The caller's outcome is whether the record was found, whatever the
  // unlock answers.
  engine::KeepFailureThrough(engine::WhenBothFail::kEarlierStands, [&] { Unlock(); });
}

}  // namespace common
