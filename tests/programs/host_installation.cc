/*
 * Builds a small installation in a fixture directory and reads it back to see what the programs
 * under test did to it. Settings and areas are only kept in memory until Build writes them out, so
 * they must be set before it. Build then fills the file database in this process, and the programs
 * run as separate processes that find the same files through the environment. Each read-back opens
 * the database anew and closes it before returning, so no handle of the test stays in a program's
 * way.
 */
#include "tests/programs/host_installation.h"

#include <gtest/gtest.h>

#include "common/frame/area_record.h"
#include "common/host/file_database.h"
#include "common/host/keyword_index_words.h"
#include "common/text/upcase.h"
#include "engine/engine.h"

namespace programs_testing {
namespace {

// The explicit size keeps zero bytes, which these binary records contain.
std::string Bytes(const uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The engine and the file database of the installation, open for the
// object's life.
class OpenDatabase {
 public:
  explicit OpenDatabase(const std::string& directory) {
    common::InitUpcaseTable();
    common::InitKeywordCharSets();
    engine::EngineStart(0, engine::kMinimumBuffersOnly, 0);
    common::FileDatabaseSettings settings;
    // A Linux path, so this process needs no DOSDRIVE_C; the programs reach the same directory as
    // C:\WC40\.
    settings.file_db_path = directory + "/WC40/";
    open_ = common::OpenFileDatabase(settings);
    // A constructor cannot use ASSERT, so a failed open is only recorded here and callers must ask
    // open() before using db().
    EXPECT_TRUE(open_) << "the file database of " << directory << " does not open";
  }
  ~OpenDatabase() {
    // The tables are closed while the engine still runs.
    common::CloseFileDatabase();
    engine::EngineStop();
  }
  bool open() const { return open_; }
  common::FileDatabase& db() { return *common::CurrentFileDatabase(); }

 private:
  bool open_ = false;
};

}  // namespace

HostInstallation::HostInstallation() {
  config_.SetVersion("4.00");
  config_.SetBoardName("Fixture Board");
  config_.SetFileDbPath("C:\\WC40\\");
  config_.SetNodeInfoPath("C:\\WC40\\");
  // Stays 10 however many areas SetAreas stores.
  config_.SetFileAreaCount(10);
}

void HostInstallation::SetAreas(
    const std::vector<std::pair<std::string, std::string>>& names_and_paths) {
  areas_ = names_and_paths;
}

void HostInstallation::Build(const std::vector<common::FileRecord>& records) {
  dir_.WriteFile("WC40/MAKEWILD.DAT", Bytes(config_.data(), common::HostConfig::kRecordSize));
  dir_.WriteFile("WC40/NODEINFO.DAT", std::string(241, '\0'));
  std::string areas;
  for (const auto& [name, path] : areas_) {
    common::AreaRecord area;
    area.SetName(name);
    area.SetPath(path);
    areas += Bytes(area.bytes().data(), area.bytes().size());
  }
  dir_.WriteFile("WC40/FILEAREA.DAT", areas);

  // Opened only after the three files are written, and closed when Build returns.
  OpenDatabase database(dir_.path());
  if (!database.open()) return;
  for (const common::FileRecord& record : records) {
    int32_t reference = 0;
    EXPECT_TRUE(database.db().Add(&reference, record.data())) << record.Name().str();
  }
}

std::map<std::string, std::string> HostInstallation::Environment() const {
  return {{"DOSDRIVE_C", dir_.path()}, {"WCHOME", "C:\\WC40"}};
}

startup_testing::ProgramResult HostInstallation::Run(const std::string& program,
                                                     const std::vector<std::string>& args) const {
  return startup_testing::RunProgram(program, args, dir_.path(), Environment());
}

std::vector<StoredRecord> HostInstallation::ReadRecords() const {
  std::vector<StoredRecord> records;
  OpenDatabase database(dir_.path());
  if (!database.open()) return records;
  // Records come back in the order of index 1, not in the order Build added them.
  database.db().RewindIndex(1);
  StoredRecord stored;
  common::KeyText key;
  while (database.db().NextEntry(1, &stored.reference, &key)) {
    database.db().ReadRecord(stored.reference, stored.record.data());
    records.push_back(stored);
  }
  return records;
}

IndexEntries HostInstallation::ReadIndexes() const {
  IndexEntries entries;
  OpenDatabase database(dir_.path());
  if (!database.open()) return entries;
  // Walks each index from 1 to kFileKeyCount, so a record with an entry in several indexes appears
  // once for each, told apart by the index number.
  for (int index = 1; index <= common::kFileKeyCount; ++index) {
    database.db().RewindIndex(index);
    int32_t reference = 0;
    common::KeyText key;
    while (database.db().NextEntry(index, &reference, &key)) {
      entries.emplace(index, key.str(), reference);
    }
  }
  return entries;
}

std::string HostInstallation::CheckTable() const {
  auto run = startup_testing::RunProgram(
      WC_ISAMTOOL_PATH, {"check", dir_.path() + "/WC40/ALLFILES", "--host"}, dir_.path());
  // An empty string means the checker exited with 0; otherwise the text carries its exit code and
  // output, so a failed comparison with "" shows the reason.
  return run.exit_code == 0 ? std::string()
                            : "exit " + std::to_string(run.exit_code) + ": " + run.output;
}

common::FileRecord MakeRecord(const std::string& name, int16_t area, int32_t size,
                              uint16_t downloads, const std::string& path) {
  common::FileRecord record;
  record.SetName(name);
  record.SetArea(area);
  record.SetSize(size);
  record.SetDownloads(downloads);
  record.SetPath(path);
  // Date, time and text are the same in every record, so records differ only by the arguments.
  record.SetDate(34333);
  record.SetTime(43200);
  record.SetText("A file of the fixture");
  return record;
}

}  // namespace programs_testing
