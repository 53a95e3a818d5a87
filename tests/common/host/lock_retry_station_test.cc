// Lock retries of the file database against a real second station: an
// `isamtool run --network-mode 2 --station 2` child holds the table's write
// lock while this process, station 1, adds a record. The locks are real
// byte-range locks between two processes; only station 1's clock is virtual
// (it moves while the code waits), so fifty pauses of half a second and more
// take no real time and the pause lengths can still be measured.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/frame/host_wiring.h"
#include "common/host/file_database.h"
#include "common/host/file_record.h"
#include "common/host/keyword_index_words.h"
#include "common/host/locked_database.h"
#include "common/text/upcase.h"
#include "engine/engine.h"
#include "platform/console.h"
#include "platform/console_line_mode.h"
#include "tests/support/console_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fatal_capture.h"
#include "tests/support/run_program.h"
#include "tests/support/station_process.h"
#include "tests/support/virtual_clock_env.h"

namespace {

using hostdb_testing::FatalCapture;
using testing_support::StationProcess;
using testing_support::VirtualClockEnv;

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class SecondStationTest : public engine_testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    common::InitUpcaseTable();
    common::InitKeywordCharSets();
    common::ConnectHostToFrame();  // the retries shown and the fatal report as in a program
    // The database with one record, made while nobody shares it.
    ASSERT_TRUE(common::OpenFileDatabase(Settings()));
    int32_t reference = 0;
    ASSERT_TRUE(common::CurrentFileDatabase()->Add(&reference, Record("OLD.ZIP").data()));
    common::CloseFileDatabase();
    engine::EngineStop();
  }
  void TearDown() override {
    common::CloseFileDatabase();
    EngineTest::TearDown();
  }

  common::FileDatabaseSettings Settings() const {
    common::FileDatabaseSettings settings;
    settings.file_db_path = dir_.path() + "/";
    return settings;
  }
  static common::FileRecord Record(const char* name) {
    common::FileRecord record;
    record.SetName(name);
    record.SetArea(1);
    record.SetText("Shared between stations");
    return record;
  }
  // This process as station 1 of the shared database, in network mode 2.
  bool OpenAsStationOne() {
    engine::StationNumber = 1;
    if (engine::EngineStart(2, engine::kMinimumBuffersOnly, 0) == 0) return false;
    common::FileDatabaseSettings settings = Settings();
    settings.shared = true;
    return common::OpenFileDatabase(settings);
  }
  std::string TableName() const { return dir_.Join("ALLFILES"); }
  std::string StatusPlace() const { return console_.Text(1, 65, 14); }

  // Each new text the status place shows while station 1 waits.
  void WatchStatusPlace(std::vector<std::string>* shown,
                        const std::function<void(const std::string&)>& on_change = nullptr) {
    env_.on_sleep = [this, shown, on_change] {
      std::string now = Trimmed(StatusPlace());
      if (!shown->empty() && shown->back() == now) return;
      shown->push_back(now);
      if (on_change) on_change(now);
    };
  }

  console_testing::ScopedConsole console_{25, platform::Display::kColor};
  VirtualClockEnv env_;
};

TEST_F(SecondStationTest, ConflictThatClearsShowsTheCounterThenErasesIt) {
  testing_support::ScopedEnv scoped_env(&env_);
  FatalCapture fatal;
  ASSERT_TRUE(OpenAsStationOne());
  StationProcess station(TableName(), {"--network-mode", "2", "--station", "2"});
  ASSERT_EQ(station.Do("lock-write"), "ok");

  std::vector<std::string> shown;
  bool released = false;
  WatchStatusPlace(&shown, [&](const std::string& now) {
    if (now == "Lock retry #2" && !released) {
      released = true;
      EXPECT_EQ(station.Do("unlock"), "ok");
    }
  });
  const uint64_t start = env_.now_ms();
  int32_t reference = 0;
  EXPECT_TRUE(common::CurrentFileDatabase()->Add(&reference, Record("NEW.ZIP").data()));
  env_.on_sleep = nullptr;

  EXPECT_TRUE(released);
  // Before the first conflict is judged the engine's own lock wait shows nothing.
  if (!shown.empty() && shown.front().empty()) shown.erase(shown.begin());
  EXPECT_EQ(shown, (std::vector<std::string>{"Lock retry #0", "Lock retry #1", "Lock retry #2"}));
  EXPECT_EQ(StatusPlace(), std::string(14, ' '));
  EXPECT_EQ(common::CurrentFileDatabase()->retry_count(), 0);
  // Three pauses of at least half a second each, besides the engine's waits.
  EXPECT_GE(env_.now_ms() - start, 1500u);
  EXPECT_TRUE(FatalCapture::reports().empty());

  // Nothing lost: both records are there, for this station and the other.
  common::CloseFileDatabase();
  EXPECT_EQ(station.Do("key-total 1"), "ok 2");
  EXPECT_EQ(station.Finish(), 0);
  startup_testing::ProgramResult check =
      testing_support::RunIsamtool({"check", dir_.path(), "--host", "--station", "3"});
  EXPECT_EQ(check.output, "ok\n");
  // A shared table cannot be opened read-only: the check says how to go on.
  // Said on standard error, with the engine's number and its meaning.
  check =
      startup_testing::RunProgram(WC_ISAMTOOL_PATH, {"check", dir_.path(), "--host"}, dir_.path());
  EXPECT_EQ(check.exit_code, 1);
  EXPECT_EQ(check.output, "");
  EXPECT_NE(check.errors.find("error 10440: the dialog file is read-only"), std::string::npos)
      << check.errors;
  EXPECT_NE(check.errors.find("check it as a station with --station N"), std::string::npos)
      << check.errors;
}

TEST_F(SecondStationTest, LockThatNeverClearsIsFatalAfterFiftyRetries) {
  testing_support::ScopedEnv scoped_env(&env_);
  FatalCapture fatal;
  ASSERT_TRUE(OpenAsStationOne());
  StationProcess station(TableName(), {"--network-mode", "2", "--station", "2"});
  ASSERT_EQ(station.Do("lock-write"), "ok");

  std::vector<std::string> shown;
  WatchStatusPlace(&shown);
  const uint64_t start = env_.now_ms();
  int32_t reference = 0;
  EXPECT_FALSE(common::CurrentFileDatabase()->Add(&reference, Record("NEW.ZIP").data()));
  env_.on_sleep = nullptr;

  std::vector<std::string> expected;
  for (int i = 0; i < 50; ++i) expected.push_back("Lock retry #" + std::to_string(i));
  if (!shown.empty() && shown.front().empty()) shown.erase(shown.begin());
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(Trimmed(StatusPlace()), "Lock retry #49");
  // The first report is the lock's; what follows is the addition going on
  // after a test's report returned, which a program never reaches.
  ASSERT_GE(FatalCapture::reports().size(), 1u);
  EXPECT_EQ(FatalCapture::reports()[0].message,
            "FILE DATABASE : Unable lock database after 50 retries!");
  EXPECT_EQ(FatalCapture::reports()[0].code, static_cast<int16_t>(engine::kErrWriteLockTimeout));
  // Fifty pauses of 500 to 999 ms.
  EXPECT_GE(env_.now_ms() - start, 50u * 500u);

  // The other station's work goes on: it still holds the lock and can write.
  EXPECT_EQ(station.Do("key-total 1"), "ok 1");
  // A check as a station waits for the lock like any station, then gives up.
  // The failure is said on standard error, with the engine's number and
  // its meaning; nothing on standard output claims a result.
  startup_testing::ProgramResult check = startup_testing::RunProgram(
      WC_ISAMTOOL_PATH, {"check", dir_.path(), "--host", "--station", "3"}, dir_.path());
  EXPECT_EQ(check.exit_code, 1);
  EXPECT_EQ(check.output, "");
  EXPECT_EQ(check.errors.rfind("isamtool: cannot ", 0), 0u) << check.errors;
  EXPECT_NE(check.errors.find("error 10355: the open lock was not granted"), std::string::npos)
      << check.errors;
  EXPECT_EQ(station.Do("unlock"), "ok");
}

// The program's own fatal report and exit code, in a child process whose
// console writes lines to a pipe. The child opens the database before the
// other station takes the write lock, so that it is the write lock that
// never clears.
TEST_F(SecondStationTest, LockThatNeverClearsEndsTheProgramWithExitCodeOne) {
  StationProcess station(TableName(), {"--network-mode", "2", "--station", "2"});
  // The station has opened the table before the child opens it: on the
  // child's virtual clock a wait for the open lock would end at once.
  ASSERT_EQ(station.Do("key-total 1"), "ok 1");
  int out[2];
  int opened[2];
  int go[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(opened), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(out[0]);
    close(opened[0]);
    close(go[1]);
    platform::SetCurrentConsole(new platform::Console(platform::MakeLineModeDevice(out[1], false)));
    std::atexit([] { platform::CurrentConsole().Shutdown(); });
    platform::SetCurrentEnv(&env_);
    if (!OpenAsStationOne()) _exit(98);
    char byte = 1;
    if (write(opened[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(97);
    int32_t reference = 0;
    common::CurrentFileDatabase()->Add(&reference, Record("NEW.ZIP").data());
    _exit(99);  // the fatal report ends the program before this
  }
  close(out[1]);
  close(opened[1]);
  close(go[0]);
  char byte = 0;
  ASSERT_EQ(read(opened[0], &byte, 1), 1);
  ASSERT_EQ(station.Do("lock-write"), "ok");
  ASSERT_EQ(write(go[1], &byte, 1), 1);
  std::string output = startup_testing::ReadToEnd(out[0]);
  close(out[0]);
  close(opened[0]);
  close(go[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << output;
  EXPECT_EQ(output, "Fatal Error - FILE DATABASE : Unable lock database after 50 retries! Code - " +
                        std::to_string(engine::kErrWriteLockTimeout) + "\n");
  EXPECT_EQ(station.Do("unlock"), "ok");
}

}  // namespace
