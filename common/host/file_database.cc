#include "common/host/file_database.h"

#include <algorithm>
#include <span>

#include "common/host/file_record.h"
#include "common/host/keyword_index_fields.h"
#include "common/host/retry_display.h"
#include "engine/error_meaning.h"
#include "engine/status.h"
#include "engine/table_locks.h"
#include "platform/bytes.h"
#include "platform/env.h"
#include "platform/standard_error.h"

namespace common {
namespace {

// Never destroyed by the exit sequence: a program that ends without
// CloseFileDatabase (a fatal report) leaves the table to the engine's own
// exit procedure, which closes every open table.
FileDatabase* g_file_database = nullptr;

FileRecord RecordView(const uint8_t* record) {
  return FileRecord::FromBytes(std::span<const uint8_t>(record, kFileRecordMaxLength));
}

// The keyword file's lock is the engine's region lock, so that it follows
// the network mode the engine was started in.
KeywordLockHooks KeywordHooks() {
  KeywordLockHooks hooks;
  hooks.lock = [](platform::File& file, uint32_t offset, uint32_t length, uint32_t timeout_ms,
                  uint32_t delay_ms) {
    // The keyword file's lock sits between table operations whose outcome
    // the caller still reads: the engine's status stays as it was.
    return engine::RegionLockStatusKept(offset, length, &file, timeout_ms, delay_ms);
  };
  hooks.unlock = [](platform::File& file, uint32_t offset, uint32_t length) {
    engine::RegionUnlockStatusKept(offset, length, &file);
  };
  hooks.show_status = [](std::string_view text) { ShowRetryStatus(text); };
  return hooks;
}

// "C:\WC40\ALLFILES.DAT (/srv/bbs/c/WC40/ALLFILES.DAT)": the name as the
// host configuration gives it and where Linux looked.
std::string NameAndHostPath(const std::string& dos_path) {
  std::string host;
  if (platform::CurrentEnv()->HostPath(dos_path, &host) != platform::kDosOk) {
    host = "no such place: a drive without a DOSDRIVE_ mapping or a missing directory";
  }
  return dos_path + " (" + host + ")";
}

// After 10010: a table left marked in use by a run that ended during a
// change (or an index file that cannot be opened) is put right by the
// repair tool, with no program of the suite running.
void ReportRepairHint(const std::string& file_db_path) {
  std::string table = file_db_path + "ALLFILES";
  std::string host;
  if (platform::CurrentEnv()->HostPath(table + ".DAT", &host) == platform::kDosOk &&
      host.size() > 4) {
    table = host.substr(0, host.size() - 4);
  }
  platform::ReportToStandardError(
      "the file database was not closed after its last change (or ALLFILES.IX cannot be "
      "opened); with no program of the suite running, repair it with: isamtool repair " +
      table + " --host");
}

}  // namespace

FileDatabase::~FileDatabase() { CloseAll(); }

void FileDatabase::CloseAll() {
  if (keyword_file_) keyword_file_->Close();
  CloseTable();
}

bool FileDatabase::TakeRunLockFor(const FileDatabaseSettings& settings,
                                  const std::string& data_file) {
  RunLockOutcome outcome =
      TakeRunLock(*platform::CurrentEnv(), data_file, settings.run_lock, settings.node);
  std::string where = NameAndHostPath(data_file);
  switch (outcome.result) {
    case RunLockResult::kTaken:
      return true;
    case RunLockResult::kHeld:
      if (settings.run_lock == RunLockScope::kNode) {
        platform::ReportToStandardError(
            "another program of this suite runs as node " + std::to_string(settings.node) +
            " on the file database " + where +
            "; one run per node at a time (WCNODEID sets the node, unset is node 1)");
      } else {
        platform::ReportToStandardError("another program of this suite uses the file database " +
                                        where + "; in network mode 0 only one runs at a time");
      }
      return false;
    case RunLockResult::kOpenFailed:
      if (settings.report_on_stderr) {
        platform::ReportToStandardError("cannot open " + where + ": DOS error " +
                                        std::to_string(outcome.dos_error));
      }
      return false;
    case RunLockResult::kNotLocked:
      // A file system without byte-range locks: the run goes on unguarded,
      // as the engine's own locking would on it.
      if (settings.report_on_stderr) {
        platform::ReportToStandardError("cannot lock " + where +
                                        " against a second run (DOS error " +
                                        std::to_string(outcome.dos_error) + "); going on without");
      }
      return true;
  }
  return false;
}

bool FileDatabase::Init(const FileDatabaseSettings& settings) {
  file_db_options_ = settings.file_db_options;
  const std::string data_file = settings.file_db_path + "ALLFILES.DAT";
  // The same test LockedDatabase::Init makes before it creates the table.
  bool missing = platform::CurrentEnv()->NameExists(data_file) == platform::kDosFileNotFound;
  if (missing && settings.report_on_stderr) {
    platform::ReportToStandardError(NameAndHostPath(data_file) +
                                    " does not exist: creating an empty file database");
  }
  // The lock comes before the open, so that a second run never opens (in
  // network mode 0, never writes) a table that another run has open. A
  // table created now can only be locked once it is there.
  if (!missing && !TakeRunLockFor(settings, data_file)) return false;
  set_explain_refused_open(settings.report_on_stderr);
  if (!LockedDatabase::Init(settings.file_db_path + "ALLFILES", settings.save_mode, settings.shared,
                            1, static_cast<uint16_t>(kFileRecordMaxLength))) {
    if (settings.report_on_stderr) {
      const uint16_t error = engine::EngineError();
      platform::ReportToStandardError("cannot open the table " + NameAndHostPath(data_file) +
                                      ": engine " + engine::ErrorWithMeaning(error));
      if (error == engine::kErrIndexOpenOrInUse) ReportRepairHint(settings.file_db_path);
    }
    return false;
  }
  if (missing && !TakeRunLockFor(settings, data_file)) {
    CloseTable();
    return false;
  }
  keyword_file_ = std::make_unique<KeywordIndex>(*platform::CurrentEnv(), KeywordHooks());
  if (uint16_t status = keyword_file_->Open(settings.file_db_path + "ALLFILES.QX");
      status != platform::kDosOk) {
    if (settings.report_on_stderr) {
      platform::ReportToStandardError("cannot open the keyword index " +
                                      NameAndHostPath(settings.file_db_path + "ALLFILES.QX") +
                                      ": DOS error " + std::to_string(status));
    }
    keyword_file_.reset();
    CloseTable();
    return false;
  }
  return true;
}

void FileDatabase::GetFileDescription(TableShape* shape) {
  shape->section_length = kFileSectionLength;
  shape->key_count = kFileKeyCount;
  shape->keys[0] = {15, 0};
  shape->keys[1] = {15, 0};
  shape->keys[2] = {11, 1};
  shape->keys[3] = {30, 1};
}

KeyText FileDatabase::BuildKey(const uint8_t* record, int key_number) {
  return BuildFileKey(RecordView(record), key_number);
}

bool FileDatabase::Add(int32_t* reference, const uint8_t* record) {
  Lock();
  bool added = LockedDatabase::Add(reference, record);
  if (added && engine::EngineOk()) {
    AddRecordWords(*keyword_file_, RecordView(record), *reference, file_db_options_);
  }
  Unlock();
  return added;
}

void FileDatabase::Update(int32_t reference, const uint8_t* old_record, const uint8_t* new_record) {
  Lock();
  AddChangedRecordWords(*keyword_file_, RecordView(old_record), RecordView(new_record), reference,
                        file_db_options_);
  LockedDatabase::Update(reference, old_record, new_record);
  Unlock();
}

void FileDatabase::Fatal(std::string_view message) {
  std::string text = "FILE DATABASE : ";
  text += message;
  ReportFatal(text, static_cast<int16_t>(engine::EngineError()));
}

uint16_t FileDatabase::RecordLength(const uint8_t* record) {
  return static_cast<uint16_t>(FileRecord::RecordLengthAt(record));
}

bool OpenFileDatabase(const FileDatabaseSettings& settings) {
  CloseFileDatabase();
  auto database = std::make_unique<FileDatabase>();
  if (!database->Init(settings)) return false;
  g_file_database = database.release();
  return true;
}

FileDatabase* CurrentFileDatabase() { return g_file_database; }

void CloseFileDatabase() {
  delete g_file_database;
  g_file_database = nullptr;
}

}  // namespace common
