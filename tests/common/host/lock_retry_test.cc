#include "common/host/lock_retry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <set>
#include <string>

#include "common/frame/host_wiring.h"
#include "common/host/file_database.h"
#include "engine/status.h"
#include "platform/stop_signals.h"
#include "tests/support/console_fixture.h"
#include "tests/support/delegating_env.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fatal_capture.h"
#include "tests/support/memory_env.h"
#include "tests/support/run_program.h"

namespace common {
namespace {

using hostdb_testing::FatalCapture;

// A console to read the status place from, a clock that moves only while the
// code waits, and the fatal reports caught; the retries show and pause
// through the console frame, as the start-up connects them.
class CheckResultTest : public ::testing::Test {
 protected:
  CheckResultTest() : console_(25, platform::Display::kColor), scoped_env_(&env_) {
    ConnectHostToFrame();
  }

  std::string StatusPlace() const { return console_.Text(1, 65, 14); }
  // One engine outcome, judged.
  bool Judge(uint16_t error, std::string_view word = "read") {
    engine::ClearStatus();
    if (error != 0) engine::ReportError(error);
    return CheckResult(db_, word);
  }

  console_testing::ScopedConsole console_;
  testing_support::MemoryEnv env_;
  testing_support::ScopedEnv scoped_env_;
  FatalCapture fatal_;
  FileDatabase db_;  // never opened: CheckResult needs only its counter and Fatal
};

TEST_F(CheckResultTest, ConflictThatClearsShowsTheCounterThenErasesIt) {
  console_.console().PutText("xxxxxxxxxxxxxx", 1, 65, 0x1F);
  std::set<uint64_t> pauses;
  for (int retry = 0; retry < 3; ++retry) {
    uint64_t before = env_.slept_ms();
    EXPECT_FALSE(Judge(engine::kErrWriteLockTimeout, "lock"));
    EXPECT_EQ(StatusPlace(), "Lock retry #" + std::to_string(retry) + "x");
    EXPECT_EQ(db_.retry_count(), retry + 1);
    uint64_t pause = env_.slept_ms() - before;
    // 500 to 999 ms, measured in whole 55 ms ticks.
    EXPECT_GE(pause, 495u);
    EXPECT_LE(pause, 1060u);
    pauses.insert(pause);
  }
  EXPECT_TRUE(Judge(0, "lock"));
  EXPECT_EQ(StatusPlace(), std::string(14, ' '));
  EXPECT_EQ(db_.retry_count(), 0);
  EXPECT_TRUE(FatalCapture::reports().empty());
  EXPECT_GT(pauses.size(), 1u) << "retry pauses do not vary";
}

TEST_F(CheckResultTest, SuccessWithoutRetriesLeavesTheStatusPlaceAlone) {
  console_.console().PutText("Lock retry #1", 1, 65, 0x1F);
  EXPECT_TRUE(Judge(0));
  EXPECT_EQ(StatusPlace(), "Lock retry #1 ");
  EXPECT_EQ(env_.sleeps(), 0);
}

TEST_F(CheckResultTest, ConflictThatNeverClearsIsFatalAfterFiftyOneAttempts) {
  int attempts = 0;
  do {
    ++attempts;
    engine::ClearStatus();
    engine::ReportError(engine::kErrAutoRefresh);
  } while (!CheckResult(db_, "read") && attempts < 100);
  EXPECT_EQ(attempts, 51);
  EXPECT_EQ(StatusPlace(), "Lock retry #49");
  ASSERT_EQ(FatalCapture::reports().size(), 1u);
  EXPECT_EQ(FatalCapture::reports()[0].message,
            "FILE DATABASE : Unable lock database after 50 retries!");
  EXPECT_EQ(FatalCapture::reports()[0].code, engine::kErrAutoRefresh);
}

TEST_F(CheckResultTest, OtherOutcomesAreAcceptedOrFatal) {
  struct Case {
    uint16_t error;
    const char* word;
    const char* fatal;  // null: accepted quietly
  };
  const Case cases[] = {
      {engine::kErrKeyNotFound, "write", nullptr},
      {engine::kErrStepPastEnd, "read", nullptr},
      {engine::kErrDosFileNotFound, "read", nullptr},
      {engine::kErrRolledBackKeyInsert, "write", "FILE DATABASE : Unable to write database!"},
      {engine::kErrDosFailure, "read", "FILE DATABASE : Unable to read database!"},
      {engine::kErrShortRead, "open", "FILE DATABASE : Unable to open database!"},
      {engine::kErrCloseFailed, "close", "FILE DATABASE : Unable to close database!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    FatalCapture::reports().clear();
    // A counter left from an earlier conflict stays while nothing succeeds.
    EXPECT_FALSE(Judge(engine::kErrWriteLockTimeout));
    int16_t retries = db_.retry_count();
    std::string shown = StatusPlace();

    EXPECT_TRUE(Judge(c.error, c.word));
    EXPECT_FALSE(engine::EngineOk());
    EXPECT_EQ(db_.retry_count(), retries);
    EXPECT_EQ(StatusPlace(), shown);
    if (c.fatal == nullptr) {
      EXPECT_TRUE(FatalCapture::reports().empty());
    } else {
      ASSERT_EQ(FatalCapture::reports().size(), 1u);
      EXPECT_EQ(FatalCapture::reports()[0].message, c.fatal);
      EXPECT_EQ(FatalCapture::reports()[0].code, static_cast<int16_t>(c.error));
    }
  }
}

// A stop request met at a lock conflict: inside a change (the table lock
// held) the retry waits its whole pause and the change goes on; outside one
// the run ends there, with 128 + the signal (the frame's stop ending, as the
// start-up connects it).
class StopAtAConflictTest : public engine_testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ConnectHostToFrame();
  }
};

TEST_F(StopAtAConflictTest, EndsTheRunOnlyOutsideAChange) {
  FileDatabaseSettings settings;
  settings.file_db_path = dir_.path() + "/";
  startup_testing::ProgramResult run = startup_testing::RunForked([&](int output) {
    auto say = [output](const std::string& text) {
      if (write(output, text.data(), text.size()) < 0) _exit(98);
    };
    if (!OpenFileDatabase(settings)) _exit(97);
    FileDatabase& db = *CurrentFileDatabase();
    db.Lock();
    platform::RequestStop(SIGTERM);
    auto start = std::chrono::steady_clock::now();
    engine::ClearStatus();
    engine::ReportError(engine::kErrWriteLockTimeout);
    bool accepted = CheckResult(db, "write");
    auto waited = std::chrono::steady_clock::now() - start;
    say(accepted ? "accepted" : "retried");
    say(waited >= std::chrono::milliseconds(495) ? " after a whole pause\n" : " at once\n");
    db.Unlock();
    engine::ClearStatus();
    engine::ReportError(engine::kErrWriteLockTimeout);
    CheckResult(db, "read");
    say("went on\n");
  });
  EXPECT_EQ(run.output, "retried after a whole pause\n");
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 128 + SIGTERM);
}

}  // namespace
}  // namespace common
