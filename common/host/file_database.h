// The host's file database: the ALLFILES table of file records (file_record.h)
// with its four keys, and the keyword index ALLFILES.QX beside it.
//
// Each program has one, opened with OpenFileDatabase after the host
// configuration was read and closed with CloseFileDatabase before the engine
// stops.
//
// Shape of the table when it has to be created: 316-byte sections (a record
// without long text fills one), keys (15, unique), (15, unique),
// (11, duplicates), (30, duplicates).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/host/keyword_index.h"
#include "common/host/locked_database.h"
#include "common/host/run_lock.h"

namespace common {

inline constexpr int32_t kFileSectionLength = 316;
inline constexpr uint16_t kFileKeyCount = 4;

// What the file database takes from the host configuration
// (SettingsFromHostConfig, host_wiring.h).
struct FileDatabaseSettings {
  std::string file_db_path;      // FileDbPath, ending in a backslash (or empty)
  bool save_mode = false;        // FileDbSaveMode is 2
  bool shared = false;           // NetworkType is not 0
  uint32_t file_db_options = 0;  // FileDbOptions (long texts indexed with bit 19)
  // The run lock the open takes (run_lock.h), and for kNode the node.
  RunLockScope run_lock = RunLockScope::kNone;
  uint16_t node = 0;
  // A line on standard error for a table created because ALLFILES.DAT is
  // missing, for each reason the open fails, and for an open refused again
  // after its first retry.
  bool report_on_stderr = false;
};

class FileDatabase : public LockedDatabase {
 public:
  FileDatabase() = default;
  // Closes the keyword index, then the table.
  ~FileDatabase() override;

  // Opens (creating when the name ALLFILES.DAT is not there at all) the
  // table FileDbPath + "ALLFILES" and the keyword index FileDbPath +
  // "ALLFILES.QX", after taking the run lock. False when the lock is held
  // by another run or either open fails; the table is closed again when it
  // was open.
  bool Init(const FileDatabaseSettings& settings);

  void GetFileDescription(TableShape* shape) override;
  KeyText BuildKey(const uint8_t* record, int key_number) override;
  // The base add; when the record was added, its words go into the keyword
  // index. Both under one table lock.
  bool Add(int32_t* reference, const uint8_t* record) override;
  // The new words go into the keyword index, then the base update; both under
  // one table lock.
  void Update(int32_t reference, const uint8_t* old_record, const uint8_t* new_record) override;
  // "FILE DATABASE : " + message, with EngineError() as the code.
  void Fatal(std::string_view message) override;
  // 310 + LongTextLength, at most 1511.
  uint16_t RecordLength(const uint8_t* record) override;

  KeywordIndex& keyword_file() { return *keyword_file_; }

 private:
  void CloseAll();
  // Takes the run lock of `settings`; false (with the reason on standard
  // error) when the open must not go on.
  bool TakeRunLockFor(const FileDatabaseSettings& settings, const std::string& data_file);

  std::unique_ptr<KeywordIndex> keyword_file_;
  uint32_t file_db_options_ = 0;
};

// The program's one file database. OpenFileDatabase constructs and opens it
// (false, with nothing left open, when that fails); CloseFileDatabase closes
// and destroys it. CurrentFileDatabase is null while none is open.
bool OpenFileDatabase(const FileDatabaseSettings& settings);
FileDatabase* CurrentFileDatabase();
void CloseFileDatabase();

}  // namespace common
