// The real restamp program, node 1 of a host in network mode 2, while a
// second station holds the file database's write lock for longer than the
// engine's own lock wait: the program retries, refreshes the record once the
// lock is released, and leaves a sound database.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "common/frame/area_record.h"
#include "common/host/file_database.h"
#include "common/host/file_record.h"
#include "engine/engine.h"
#include "tests/support/fixture_installation.h"
#include "tests/support/station_process.h"

namespace {

using startup_testing::ProgramResult;
using startup_testing::RunProgram;
using testing_support::RunIsamtool;
using testing_support::StationProcess;

class RestampStationTest : public testing::Test {
 protected:
  RestampStationTest() {
    host_.config().SetFileDbPath("C:\\WC40\\");
    host_.config().SetNetworkType(2);
    host_.config().SetFileAreaCount(1);
    host_.WriteAll();
    common::AreaRecord area;
    area.SetName("Files");
    area.SetPath("C:\\FILES\\");
    host_.dir().WriteFile("WC40/FILEAREA.DAT",
                          std::string(area.bytes().begin(), area.bytes().end()));
    host_.dir().WriteFile("FILES/A.ZIP", std::string(1234, 'a'));
    // Built in this process, before anyone shares the database.
    engine::EngineStart(0, engine::kMinimumBuffersOnly, 0);
    common::FileDatabaseSettings settings;
    settings.file_db_path = host_.dir().path() + "/WC40/";
    EXPECT_TRUE(common::OpenFileDatabase(settings));
    common::FileRecord record;
    record.SetName("A.ZIP");
    record.SetArea(1);
    record.SetSize(100);
    int32_t reference = 0;
    EXPECT_TRUE(common::CurrentFileDatabase()->Add(&reference, record.data()));
    common::CloseFileDatabase();
    engine::EngineStop();
  }

  std::map<std::string, std::string> Environment() const {
    return {{"DOSDRIVE_C", host_.dir().path()}, {"WCHOME", "C:\\WC40"}, {"WCNODEID", "1"}};
  }
  std::string TableName() const { return host_.dir().Join("WC40/ALLFILES"); }

  startup_testing::FixtureInstallation host_;
};

TEST_F(RestampStationTest, RestampWaitsForTheOtherStationAndFinishes) {
  StationProcess station(TableName(), {"--network-mode", "2", "--station", "2"});
  ASSERT_EQ(station.Do("lock-write"), "ok");
  // Longer than the engine's own wait for the write lock (about 3 s), so that
  // the program's retry loop has to take over.
  constexpr int kHeldMs = 4500;
  station.Send("sleep " + std::to_string(kHeldMs));
  station.Send("unlock");

  auto start = std::chrono::steady_clock::now();
  ProgramResult run = RunProgram(WC_RESTAMP_PATH, {"a.zip"}, host_.dir().path(), Environment());
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, "New size of A.ZIP is 1234\n");
  EXPECT_GE(waited, std::chrono::milliseconds(kHeldMs - 500));

  EXPECT_EQ(station.Answer(), "ok");  // sleep
  EXPECT_EQ(station.Answer(), "ok");  // unlock
  EXPECT_EQ(station.Do("key-total 1"), "ok 1");
  EXPECT_EQ(station.Finish(), 0);
  ProgramResult check =
      RunIsamtool({"check", host_.dir().Join("WC40"), "--host", "--station", "3"});
  EXPECT_EQ(check.output, "ok\n");
}

}  // namespace
