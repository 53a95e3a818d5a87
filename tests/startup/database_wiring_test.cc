// The programs' mains reach the real file database: a small installation
// with a few records, walked by Tallyrep and Platter and refreshed by Restamp.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "common/file_database.h"
#include "common/file_record.h"
#include "engine/engine.h"
#include "tests/startup/fixture_installation.h"
#include "tests/startup/run_program.h"

namespace {

using startup_testing::FixtureInstallation;
using startup_testing::RunProgram;

// Adds `record` to the file database of `host` (C:\WC40\ALLFILES).
class DatabaseWiringTest : public testing::Test {
 protected:
  // Writes the configuration, then builds a database of three records and closes it again, so that
  // the programs started by the test find it complete and not in use here. The engine has to run
  // before the database is opened and may stop only after it is closed.
  DatabaseWiringTest() {
    host_.config().SetFileDbPath("C:\\WC40\\");
    host_.WriteAll();
    env_ = host_.Environment();
    // These variables are handed to the started programs; they do not change this process.
    env_["WCHOME"] = "C:\\WC40";
    // The database is built in this process, whose drive mapping comes from
    // its own environment.
    setenv("DOSDRIVE_C", host_.dir().path().c_str(), 1);
    engine::EngineStart(0, engine::kMinimumBuffersOnly, 0);
    common::FileDatabaseSettings settings;
    settings.file_db_path = "C:\\WC40\\";
    EXPECT_TRUE(common::OpenFileDatabase(settings));
    // The sizes add up to 600, with two files on drive C: and one on D:, which are the figures the
    // test expects.
    Add("A.ZIP", 1, 100, "C:\\FILES\\");
    Add("B.ZIP", 1, 200, "C:\\FILES\\");
    Add("C.ZIP", 2, 300, "D:\\CD\\");
    common::CloseFileDatabase();
    engine::EngineStop();
    unsetenv("DOSDRIVE_C");
  }

  // Needs the database to be open, since it adds to the current one. The reference that Add hands
  // back is not used.
  void Add(const char* name, int16_t area, int32_t size, const char* path) {
    common::FileRecord record;
    record.SetName(name);
    record.SetArea(area);
    record.SetSize(size);
    record.SetPath(path);
    int32_t reference = 0;
    EXPECT_TRUE(common::CurrentFileDatabase()->Add(&reference, record.data())) << name;
  }

  std::string TotalLine() const {
    std::string report = host_.dir().ReadFile("TALLYREP.TXT");
    std::size_t at = report.find("TOTAL:");
    if (at == std::string::npos) return "<no total line>";
    // If the total is on the first line, rfind gives npos and adding 1 wraps to 0, the start of
    // the report.
    std::size_t start = report.rfind('\n', at) + 1;
    return report.substr(start, report.find('\r', at) - start);
  }

  FixtureInstallation host_;
  std::map<std::string, std::string> env_;
};

TEST_F(DatabaseWiringTest, TallyrepPlatterAndRestampWorkOnTheDatabase) {
  auto run = RunProgram(WC_TALLYREP_PATH, {}, host_.dir().path(), env_);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(TotalLine().substr(42, 7), "      3") << TotalLine();
  EXPECT_EQ(TotalLine().substr(51, 14), "           600") << TotalLine();

  run = RunProgram(WC_PLATTER_PATH, {}, host_.dir().path(), env_);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("         C:        2"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("         D:        1"), std::string::npos) << run.output;

  // The record still says 100, so Restamp has a difference to write back.
  host_.dir().WriteFile("FILES/A.ZIP", std::string(1234, 'a'));
  run = RunProgram(WC_RESTAMP_PATH, {"a.zip", "NOSUCH.ZIP"}, host_.dir().path(), env_);
  EXPECT_EQ(run.exit_code, 0);
  // The lower-case argument finds A.ZIP, and an unknown name is reported without changing the exit
  // code.
  EXPECT_EQ(run.output, "New size of A.ZIP is 1234\nNOSUCH.ZIP not found in database!\n");

  run = RunProgram(WC_TALLYREP_PATH, {}, host_.dir().path(), env_);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // Only A.ZIP has changed: 1234 + 200 + 300 = 1,734.
  EXPECT_EQ(TotalLine().substr(51, 14), "         1,734") << TotalLine();
}

}  // namespace
