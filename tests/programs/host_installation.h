// A small host installation for the programs' end-to-end tests, built in a
// temporary directory with the project's own file database: MAKEWILD.DAT,
// NODEINFO.DAT and FILEAREA.DAT in C:\WC40 (drive C: is the directory), the
// ALLFILES table with the records a test adds, and the programs run on it in
// line mode with the directory as their current directory.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/frame/host_config.h"
#include "common/host/file_record.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace programs_testing {

// One stored record with its reference, as read back from the table.
struct StoredRecord {
  int32_t reference = 0;
  common::FileRecord record;
};

// Every entry of the four indexes: (index, key, reference).
using IndexEntry = std::tuple<int, std::string, int32_t>;
using IndexEntries = std::set<IndexEntry>;

class HostInstallation {
 public:
  HostInstallation();

  const testing_support::TempDir& dir() const { return dir_; }
  common::HostConfig& config() { return config_; }

  // Area records of FILEAREA.DAT, area 1 first.
  void SetAreas(const std::vector<std::pair<std::string, std::string>>& names_and_paths);
  // Writes MAKEWILD.DAT, NODEINFO.DAT, FILEAREA.DAT and adds `records` to a
  // new file database.
  void Build(const std::vector<common::FileRecord>& records);

  // What the programs need to find the installation (drive C: and WCHOME).
  std::map<std::string, std::string> Environment() const;
  // A program run in line mode in the installation's directory.
  startup_testing::ProgramResult Run(const std::string& program,
                                     const std::vector<std::string>& args = {}) const;

  // The records in key-1 order, and every index entry, read in-process.
  std::vector<StoredRecord> ReadRecords() const;
  IndexEntries ReadIndexes() const;

  // `isamtool check --host` over the file database (table, record chains,
  // keys, keyword index); its output, empty when it passed.
  std::string CheckTable() const;

  std::string ReadFile(const std::string& name) const { return dir_.ReadFile(name); }

 private:
  testing_support::TempDir dir_;
  common::HostConfig config_;
  std::vector<std::pair<std::string, std::string>> areas_;
};

// A record with the fields the programs read.
common::FileRecord MakeRecord(const std::string& name, int16_t area, int32_t size,
                              uint16_t downloads = 0, const std::string& path = "");

}  // namespace programs_testing
