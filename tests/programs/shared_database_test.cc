// The programs on a shared installation (network type 2) while another
// station holds the table's write lock and then releases it: they wait with
// the lock-retry counter showing, then finish, and nothing is lost.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/station_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace {

using console_testing::TmuxSession;

// Another station: `isamtool run` in network mode 2 as station 9.
const std::vector<std::string> kLockHolder = {"--network-mode", "2", "--station", "9"};

class SharedDatabaseTest : public testing::Test {
 protected:
  SharedDatabaseTest() {
    auto run = startup_testing::RunProgram(
        WC_MKDEMO_PATH, {"demo", "--files", "300", "--network-type", "2"}, dir_.path());
    EXPECT_EQ(run.exit_code, 0) << run.output;
  }
  std::string Table() const { return dir_.Join("demo/C/WC40/ALLFILES"); }
  std::string Check() const {
    // The checker opens the table read-only, which a dialog file left in
    // the shared layout refuses (10440): one unshared open and close first,
    // with no station left on the table.
    startup_testing::RunProgram(WC_ISAMTOOL_PATH, {"run", Table()}, dir_.path());
    auto run =
        startup_testing::RunProgram(WC_ISAMTOOL_PATH, {"check", Table(), "--host"}, dir_.path());
    return run.exit_code == 0 ? "" : run.output;
  }

  testing_support::TempDir dir_;
};

TEST_F(SharedDatabaseTest, ProgramsWaitForAHeldWriteLockInLineMode) {
  std::map<std::string, std::string> env = {{"WCHOME", "C:\\WC40"}, {"WCNODEID", "2"}};
  for (char drive : std::string("CDEFG")) {
    env[std::string("DOSDRIVE_") + drive] = dir_.Join(std::string("demo/") + drive);
  }
  for (const std::string& program : {std::string(WC_TALLYREP_PATH), std::string(WC_RESTAMP_PATH)}) {
    testing_support::StationProcess holder(Table(), kLockHolder);
    ASSERT_EQ(holder.Do("lock-write"), "ok");
    std::atomic<bool> done{false};
    startup_testing::ProgramResult run;
    std::vector<std::string> args;
    if (program == WC_RESTAMP_PATH) args = {"@RESTAMP.LST"};
    std::thread runner([&] {
      run = startup_testing::RunProgram(program, args, dir_.Join("demo"), env);
      done = true;
    });
    ASSERT_EQ(holder.Do("sleep 1500"), "ok");
    EXPECT_FALSE(done) << program << " did not wait for the write lock";
    ASSERT_EQ(holder.Do("unlock"), "ok");
    runner.join();
    EXPECT_EQ(run.exit_code, 0) << run.output;
    if (program == WC_TALLYREP_PATH) {
      EXPECT_NE(run.output.find("TOTAL:          300"), std::string::npos) << run.output;
    } else {
      EXPECT_NE(run.output.find("New size of "), std::string::npos) << run.output;
      EXPECT_TRUE(run.output.ends_with("NOTHERE.ZIP not found in database!\n")) << run.output;
    }
  }
  EXPECT_EQ(Check(), "");
}

TEST_F(SharedDatabaseTest, RetryCounterShowsWhileTheLockIsHeldAndEverythingFinishes) {
  if (!TmuxSession::Available()) {
    GTEST_SKIP() << "tmux is not installed: this test reads the lock-retry counter off a terminal";
  }
  TmuxSession tmux(80, 25, dir_.Join("demo"));
  tmux.Type("set +m; . ./DEMO.ENV; export WCNODEID=2");

  for (const std::string& program :
       {std::string(WC_TALLYREP_PATH), std::string(WC_RESTAMP_PATH) + " @RESTAMP.LST"}) {
    tmux.Type("clear");
    testing_support::StationProcess holder(Table(), kLockHolder);
    ASSERT_EQ(holder.Do("lock-write"), "ok");
    tmux.Type(program + "; echo EXIT=$?");
    // The counter counts up at the status place while the lock is held.
    EXPECT_TRUE(tmux.WaitFor("Lock retry #1", std::chrono::seconds(20))) << program;
    EXPECT_EQ(tmux.Screen().back().find("EXIT="), std::string::npos);
    ASSERT_EQ(holder.Do("unlock"), "ok");
    EXPECT_TRUE(tmux.WaitFor("EXIT=0", std::chrono::seconds(30))) << program;
  }
  std::vector<std::string> screen = tmux.ScreenWithHistory();
  std::string all;
  for (const std::string& line : screen) all += line + "\n";
  EXPECT_NE(all.find("New size of "), std::string::npos) << all;
  EXPECT_NE(all.find("NOTHERE.ZIP not found in database!"), std::string::npos) << all;

  std::string report = dir_.ReadFile("demo/TALLYREP.TXT");
  EXPECT_NE(report.find("TOTAL:          300"), std::string::npos) << report;
  EXPECT_EQ(Check(), "");
}

}  // namespace
