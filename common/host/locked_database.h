// A table of the engine as the host layer uses it: one open table, every
// engine call repeated after lock conflicts (lock_retry.h), the table write
// lock held across compound changes, records stored as section chains
// (var_record.h) and every hard failure reported through Fatal.
//
// Records are byte buffers of MaxRecordLength bytes; RecordLength tells how
// many of them a record uses. Keys are built from a record by BuildKey.
//
// The virtual operations keep the host's slot order:
//    1 ~LockedDatabase (Done)   6 AddRecordData      11 Delete
//    2 GetFileDescription       7 UpdateRecordData   12 Fatal
//    3 AfterCreate              8 DeleteRecordData   13 Warn
//    4 BuildKey                 9 Add                14 RecordLength
//    5 ReadRecord              10 Update
//
// Fatal does not return in the programs. In tests the fatal report can be
// replaced by one that returns (SetFatalReport); an operation then stops
// where it is and the caller sees EngineOk() false.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/key_text.h"
#include "engine/table_open.h"
#include "platform/text.h"

namespace common {

using KeyText = platform::Text<35>;

// The shape of a table, used when it has to be created.
struct TableShape {
  int32_t section_length = 0;
  uint16_t key_count = 0;
  std::array<engine::KeyDescription, engine::kMaxIndexes> keys{};
};

// Where fatal reports go: FatalError in the programs, installed as the
// default by the start-up (host_wiring.h).
using FatalReport = void (*)(std::string_view message, int16_t code);
// Installs the default report for the rest of the run.
void SetDefaultFatalReport(FatalReport report);
// Installs `report` in place of the default (tests, tools); null puts back
// the default. With neither installed, the report is a line on standard
// error and the program ends with exit code 1.
void SetFatalReport(FatalReport report);
// Sends a fatal report through the installed function.
void ReportFatal(std::string_view message, int16_t code);

class LockedDatabase {
 public:
  LockedDatabase() = default;
  LockedDatabase(const LockedDatabase&) = delete;
  LockedDatabase& operator=(const LockedDatabase&) = delete;

  // Slot 1: closes the table, retrying with the word "close".
  virtual ~LockedDatabase();
  // Slot 2: the table's shape for TableCreate.
  virtual void GetFileDescription(TableShape* shape) = 0;
  // Slot 3: called once after a newly created table was opened.
  virtual void AfterCreate() {}
  // Slot 4: key `key_number` (1 to key count) of `record`.
  virtual KeyText BuildKey(const uint8_t* record, int key_number) = 0;
  // Slot 5: reads the record at `reference` into `record` (MaxRecordLength
  // bytes; what the stored record does not fill is zeroed).
  virtual void ReadRecord(int32_t reference, uint8_t* record);
  // The same, reading at most the first `length` bytes of the stored record
  // (the rest of the buffer zeroed): a caller that needs only a record's
  // fixed part reads none of its continuation sections.
  void ReadRecordStart(int32_t reference, uint8_t* record, uint16_t length);
  // Slot 6: stores RecordLength(record) bytes as a new record; keys untouched.
  virtual void AddRecordData(int32_t* reference, const uint8_t* record);
  // Slot 7: rewrites the record at `reference`; keys untouched.
  virtual void UpdateRecordData(int32_t reference, const uint8_t* record);
  // Slot 8: deletes the record at `reference` with all its sections.
  virtual void DeleteRecordData(int32_t reference);
  // Slot 9: adds the record and its keys under the table lock. Not added
  // (and nothing changed) when its primary key is present already; then
  // `*reference` is the stored record's.
  virtual bool Add(int32_t* reference, const uint8_t* record);
  // Slot 10: rewrites the record; only keys whose text changed are removed
  // and added again.
  virtual void Update(int32_t reference, const uint8_t* old_record, const uint8_t* new_record);
  // Slot 11: deletes every key of the record, then the record.
  virtual void Delete(int32_t reference, const uint8_t* record);
  // Slot 12: the fatal report for `message` with EngineError() as the code.
  virtual void Fatal(std::string_view message);
  // Slot 13: a non-fatal report; nothing calls it.
  virtual void Warn(std::string_view message);
  // Slot 14: the bytes of `record` that are stored.
  virtual uint16_t RecordLength(const uint8_t* record) = 0;

  // The table write lock, taken by the outermost Lock and released by the
  // matching Unlock.
  void Lock();
  void Unlock();

  // Index operations; key numbers count from 1.
  void AddEntry(int key_number, int32_t reference, const KeyText& key);
  void DeleteEntry(int key_number, int32_t reference, const KeyText& key);
  bool FindEntry(int key_number, int32_t* reference, const KeyText& key);
  int32_t EntryCount(int key_number);
  void RewindIndex(int key_number);
  // The entry after the current position; false at the end of the index.
  bool NextEntry(int key_number, int32_t* reference, KeyText* key);
  // The first entry at or after `*key`; `*key` becomes the key found. The
  // caller tests EngineOk().
  void SeekEntry(int key_number, int32_t* reference, KeyText* key);

  // Finds the stored record by the primary key of `old_record`, reads it into
  // `old_record` and updates it to `new_record`. EngineOk() is false when the
  // record was not found or could not be read.
  void UpdateByPrimaryKey(uint8_t* old_record, const uint8_t* new_record);

  engine::IsamTable* table() const { return table_; }
  int key_count() const { return table_ == nullptr ? 0 : key_count_; }
  uint16_t lock_depth() const { return lock_depth_; }
  int16_t retry_count() const { return retry_count_; }
  uint16_t primary_key() const { return primary_key_; }
  uint16_t max_record_length() const { return max_record_length_; }

 protected:
  // The base opening: creates the table only when its data file does not
  // exist, then opens it. False when the table cannot be created or opened;
  // a data file that exists is never created over.
  bool Init(std::string_view base_name, bool save, bool shared, uint16_t primary_key,
            uint16_t max_record_length);
  // Closes the table (retrying with "close"); nothing when it is not open.
  void CloseTable();
  // An open refused again after its first retry is explained on standard
  // error (refused_open.h); off unless set.
  void set_explain_refused_open(bool on) { explain_refused_open_ = on; }

 private:
  friend bool CheckResult(LockedDatabase& db, std::string_view word);

  bool OpenTable(const std::string& name, bool save, bool shared);
  uint16_t StoredLength(const uint8_t* record);

  engine::IsamTable* table_ = nullptr;
  int key_count_ = 0;  // of the open table
  uint16_t lock_depth_ = 0;
  int16_t retry_count_ = 0;
  uint16_t primary_key_ = 1;
  uint16_t max_record_length_ = 0;
  bool explain_refused_open_ = false;
};

}  // namespace common
