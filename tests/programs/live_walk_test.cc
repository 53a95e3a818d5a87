// Walks of the file database while another station, a process of its own,
// changes it: every record present from the start to the end of the walk
// is visited exactly once, whatever the other station does between two
// steps, and the programs' reports match a quiet walk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/host/file_database.h"
#include "common/host/file_database_walk.h"
#include "common/host/keyword_index_words.h"
#include "common/host/record_walk.h"
#include "common/text/upcase.h"
#include "engine/engine.h"
#include "tests/programs/host_installation.h"
#include "tests/support/run_program.h"
#include "tests/support/station_process.h"
#include "tests/support/temp_dir.h"

namespace {

using programs_testing::HostInstallation;
using programs_testing::MakeRecord;

void OpenShared(const std::string& directory, uint16_t station, bool save) {
  common::InitUpcaseTable();
  common::InitKeywordCharSets();
  engine::StationNumber = station;
  engine::EngineStart(2, engine::kMinimumBuffersOnly, 0);
  common::FileDatabaseSettings settings;
  settings.file_db_path = directory + "/WC40/";
  settings.shared = true;
  settings.save_mode = save;
  if (!common::OpenFileDatabase(settings)) std::fprintf(stderr, "open failed\n");
}

void CloseShared() {
  common::CloseFileDatabase();
  engine::EngineStop();
}

// The other station: a process of its own with the file database open as
// station 2, making one change per script line and answering "ok" once it
// is made (the write lock released).
//   lock               takes and releases the write lock, changing nothing
//   key-in / key-out   adds / removes a key-1 entry that no record has
//   add AREA NAME      adds a file record
//   delete AREA NAME   deletes the file record
void ServeChanges(const std::string& directory, bool save, int in, int out) {
  OpenShared(directory, 2, save);
  common::FileDatabase* db = common::CurrentFileDatabase();
  FILE* commands = fdopen(in, "r");
  char buffer[256];
  const common::KeyText stray("\xFF\xFF STRAY ENTRY");
  while (db != nullptr && std::fgets(buffer, sizeof buffer, commands) != nullptr) {
    std::istringstream words(buffer);
    std::string command, name;
    int area = 0;
    words >> command >> area >> name;
    bool ok = true;
    if (command == "lock") {
      db->Lock();
      db->Unlock();
    } else if (command == "key-in" || command == "key-out") {
      db->Lock();
      if (command == "key-in") {
        db->AddEntry(1, 1, stray);
      } else {
        db->DeleteEntry(1, 1, stray);
      }
      ok = engine::EngineOk();
      db->Unlock();
    } else if (command == "add") {
      int32_t reference = 0;
      common::FileRecord record = MakeRecord(name, static_cast<int16_t>(area), 1000);
      ok = db->Add(&reference, record.data());
    } else if (command == "delete") {
      common::FileRecord record = MakeRecord(name, static_cast<int16_t>(area), 0);
      int32_t reference = 0;
      db->Lock();
      ok = db->FindEntry(1, &reference, db->BuildKey(record.data(), 1));
      if (ok) {
        db->ReadRecord(reference, record.data());
        db->Delete(reference, record.data());
        ok = engine::EngineOk();
      }
      db->Unlock();
    } else {
      ok = false;
    }
    std::string reply = ok ? "ok\n" : "failed\n";
    if (write(out, reply.data(), reply.size()) < 0) break;
  }
  CloseShared();
}

// 2 areas of 60 records each; names sort within an area by their number.
std::vector<common::FileRecord> Records() {
  std::vector<common::FileRecord> records;
  for (int16_t area = 1; area <= 2; ++area) {
    for (int i = 0; i < 60; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%05d.ZIP", i * 10);
      records.push_back(MakeRecord(name, area, 100 + i));
    }
  }
  return records;
}

std::string Label(int area, const std::string& name) { return std::to_string(area) + ":" + name; }

struct WalkCase {
  const char* what;
  bool save;
  // The other station's changes, made when the walk has visited this many
  // records (the walk stands at area 1, F00400.ZIP, after 41).
  int after;
  std::vector<std::string> changes;
  // Records beyond the unchanged ones that the walk visits, and unchanged
  // ones that it does not.
  std::vector<std::string> also_visited;
  std::vector<std::string> not_visited;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.what; }

class LiveWalkTest : public testing::TestWithParam<WalkCase> {};

TEST_P(LiveWalkTest, EveryRecordPresentThroughoutIsVisitedOnce) {
  const WalkCase& c = GetParam();
  HostInstallation host;
  host.config().SetNetworkType(2);
  host.config().SetFileDbSaveMode(c.save ? 2 : 0);
  host.Build(Records());

  std::map<std::string, int> expected;
  for (const common::FileRecord& record : Records()) {
    expected[Label(record.Area(), record.Name().str())] = 1;
  }
  for (const std::string& label : c.not_visited) expected.erase(label);
  for (const std::string& label : c.also_visited) expected[label] = 1;

  testing_support::StationProcess other(
      [&](int in, int out) { ServeChanges(host.dir().path(), c.save, in, out); });
  OpenShared(host.dir().path(), 1, c.save);
  ASSERT_NE(common::CurrentFileDatabase(), nullptr);
  common::FileDatabaseWalk walk;
  std::map<std::string, int> visited;
  int count = 0;
  common::WalkIndexOne(
      walk, [] { return false; },
      [&](const common::FileRecord& record) {
        ++visited[Label(record.Area(), record.Name().str())];
        if (++count == c.after) {
          for (const std::string& change : c.changes) EXPECT_EQ(other.Do(change), "ok") << change;
        }
        return true;
      });
  EXPECT_TRUE(engine::EngineError() == 0 || engine::EngineError() == engine::kErrStepPastEnd)
      << engine::EngineError();
  CloseShared();
  EXPECT_EQ(visited, expected);
}

const std::vector<std::string> kLocks(20, "lock");

INSTANTIATE_TEST_SUITE_P(
    OtherStationChanges, LiveWalkTest,
    testing::Values(
        WalkCase{"write lock in save mode, no change", true, 41, kLocks, {}, {}},
        WalkCase{"write lock, no change", false, 41, kLocks, {}, {}},
        WalkCase{"key-1 entry in and out", false, 41, {"key-in", "key-out"}, {}, {}},
        WalkCase{"key-1 entry in and out in save mode", true, 41, {"key-in", "key-out"}, {}, {}},
        WalkCase{"deletions ahead",
                 false,
                 41,
                 {"delete 1 F00500.ZIP", "delete 2 F00000.ZIP", "delete 2 F00590.ZIP"},
                 {},
                 {"1:F00500.ZIP", "2:F00000.ZIP", "2:F00590.ZIP"}},
        WalkCase{"the current record deleted", true, 41, {"delete 1 F00400.ZIP"}, {}, {}},
        WalkCase{"additions behind and ahead",
                 false,
                 41,
                 {"add 1 F00005.ZIP", "add 1 F00405.ZIP", "add 2 F00005.ZIP", "add 3 A.ZIP"},
                 {"1:F00405.ZIP", "2:F00005.ZIP", "3:A.ZIP"},
                 {}},
        WalkCase{"additions and deletions in save mode",
                 true,
                 90,
                 {"add 1 F00005.ZIP", "delete 2 F00300.ZIP", "lock", "add 2 F00595.ZIP"},
                 {"2:F00595.ZIP"},
                 {"2:F00300.ZIP"}}),
    [](const testing::TestParamInfo<WalkCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

// The real programs on a shared demo in save mode while another station
// takes and releases the write lock as fast as it can: the reports are
// those of a quiet run.
TEST(LiveReportTest, ReportsOfAWalkBesideAnotherStationsLocksAreThoseOfAQuietWalk) {
  testing_support::TempDir dir;
  auto made = startup_testing::RunProgram(
      WC_MKDEMO_PATH, {"demo", "--files", "10000", "--network-type", "2", "--save-mode"},
      dir.path());
  ASSERT_EQ(made.exit_code, 0) << made.output;
  std::map<std::string, std::string> env = {{"WCHOME", "C:\\WC40"}, {"WCNODEID", "2"}};
  for (char drive : std::string("CDEFG")) {
    env[std::string("DOSDRIVE_") + drive] = dir.Join(std::string("demo/") + drive);
  }
  const std::string table = dir.Join("demo/C/WC40/ALLFILES");
  for (const std::string& program : {std::string(WC_TALLYREP_PATH), std::string(WC_PLATTER_PATH)}) {
    auto quiet = startup_testing::RunProgram(program, {}, dir.Join("demo"), env);
    ASSERT_EQ(quiet.exit_code, 0) << quiet.output;

    testing_support::StationProcess station(table,
                                            {"--network-mode", "2", "--station", "9", "--save"});
    ASSERT_EQ(station.Do("key-total 1"), "ok 10000");
    std::atomic<bool> done{false};
    std::atomic<int> cycles{0};
    std::thread locker([&] {
      while (!done) {
        if (station.Do("lock-write") != "ok" || station.Do("unlock") != "ok") break;
        ++cycles;
      }
    });
    auto busy = startup_testing::RunProgram(program, {}, dir.Join("demo"), env);
    done = true;
    locker.join();
    EXPECT_EQ(station.Finish(), 0);
    EXPECT_EQ(busy.exit_code, 0) << busy.output;
    EXPECT_GT(cycles, 0);
    EXPECT_EQ(busy.output, quiet.output) << program << " beside " << cycles << " lock cycles";
  }
}

}  // namespace
