#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/frame/frame.h"
#include "engine/status.h"
#include "platform/console.h"
#include "platform/console_line_mode.h"
#include "platform/stop_signals.h"
#include "tests/support/console_fixture.h"
#include "tests/support/delegating_env.h"
#include "tests/support/memory_env.h"
#include "tests/support/scoped_state.h"

namespace {

using console_testing::ScopedConsole;
using platform::Display;

TEST(EscPressedTest, ConsumesOneKeyPerPollAndAnswersOnlyForEsc) {
  ScopedConsole s(25, Display::kColor);
  EXPECT_FALSE(common::EscPressed());  // nothing waiting
  s.console().PushInput("a\x1b[A");    // a key, then an arrow (0, 72)
  EXPECT_FALSE(common::EscPressed());
  EXPECT_FALSE(common::EscPressed());
  EXPECT_FALSE(common::EscPressed());
  EXPECT_FALSE(platform::KeyWaiting());
  s.console().PushInput("\x1b");
  EXPECT_TRUE(common::EscPressed());
  EXPECT_FALSE(platform::KeyWaiting());
}

TEST(CancelRequestedTest, PollsFirstThenAnswersForAFailedEngineOperationOrEsc) {
  ScopedConsole s(25, Display::kColor);
  engine::ClearStatus();
  EXPECT_FALSE(common::CancelRequested());
  s.console().PushInput("\x1b");
  EXPECT_TRUE(common::CancelRequested());

  engine::ReportError(engine::kErrStepPastEnd);  // e.g. the end of the index
  s.console().PushInput("a");
  EXPECT_TRUE(common::CancelRequested());
  EXPECT_FALSE(platform::KeyWaiting()) << "the key was consumed all the same";
  engine::ClearStatus();
}

// An arrow key whose bytes a slow link delivers apart: Esc at once, "[A"
// some milliseconds later. It stays an arrow when the rest arrives within
// ESCDELAY (100 ms when unset or not a number); otherwise Esc was a key of
// its own and the late bytes are keys too.
TEST(EscapeDelayTest, AnArrowSplitByASlowLinkStaysAnArrowWithinEscDelay) {
  const std::vector<int> arrow = {0, platform::kScanUp};
  const std::vector<int> esc_then_text = {platform::kKeyEsc, '[', 'A'};
  struct {
    std::optional<std::string> escdelay;
    int rest_after_ms;
    std::vector<int> keys;
  } cases[] = {
      {std::nullopt, 60, arrow}, {std::nullopt, 300, esc_then_text}, {"500", 300, arrow},
      {"1000", 900, arrow},      {"10", 60, esc_then_text},          {"0", 1, esc_then_text},
      {"soon", 60, arrow},       {"-5", 300, esc_then_text},
  };
  for (const auto& c : cases) {
    testing_support::ScopedVariable escdelay("ESCDELAY", c.escdelay);
    ScopedConsole s(25, Display::kColor);
    s.console().PushInput("\x1b");
    s.console().ScheduleInput("[A", c.rest_after_ms);
    std::vector<int> keys;
    for (std::size_t i = 0; i < c.keys.size(); ++i) keys.push_back(platform::GetKey());
    EXPECT_EQ(keys, c.keys) << c.escdelay.value_or("unset") << ", rest after " << c.rest_after_ms;
    EXPECT_FALSE(platform::KeyWaiting());
  }
}

TEST(WaitAnyKeyTest, DiscardsTypedAheadKeysAndLeavesTheOneThatEndedTheWait) {
  ScopedConsole s(25, Display::kColor);
  s.console().PushInput("typed ahead");
  s.console().ScheduleInput("k");
  common::WaitAnyKey();
  ASSERT_TRUE(platform::KeyWaiting());
  EXPECT_EQ(platform::GetKey(), 'k');
  EXPECT_FALSE(platform::KeyWaiting());
}

TEST(WaitAnyKeyTest, ReturnsAtOnceWhenNoKeyCanArrive) {
  ScopedConsole s(25, Display::kColor);
  common::WaitAnyKey();
  EXPECT_FALSE(platform::KeyWaiting());
}

TEST(CtrlBreakTest, TheNextKeyboardReadWritesCaretCAndExitsWith255) {
  EXPECT_EXIT(
      {
        ScopedConsole s(25, Display::kColor);
        s.console().PushInput("x\x03");
        common::EscPressed();  // 'x' would be read, but the break comes first
      },
      testing::ExitedWithCode(255), "");
  EXPECT_EXIT(
      {
        ScopedConsole s(25, Display::kColor);
        platform::Console::RequestBreak();  // as SIGINT does
        common::EndRun(0);
      },
      testing::ExitedWithCode(255), "");
}

TEST(CtrlBreakTest, CaretCIsWrittenInTheOutputWindow) {
  // In line mode the line output reaches standard output, which the death
  // test's matcher cannot read; the screen is checked through a pipe instead.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EXIT(
      {
        platform::Console console(platform::MakeLineModeDevice(fds[1], false));
        platform::SetCurrentConsole(&console);
        platform::LineOutput("working", true);
        platform::Console::RequestBreak();
        platform::KeyWaiting();
        platform::GetKey();
      },
      testing::ExitedWithCode(255), "");
  close(fds[1]);
  char buffer[64] = {};
  ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
  close(fds[0]);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "working\n^C\n");
}

// A clock whose tick counter advances by one at every reading.
class SteppingTicksEnv : public testing_support::DelegatingEnv {
 public:
  explicit SteppingTicksEnv(uint32_t first) : next_(first) {}
  uint32_t TickCount() override {
    uint32_t now = next_;
    next_ = next_ == wrap_at_ ? 0 : next_ + 1;
    ++readings_;
    return now;
  }
  void SleepMillis(uint32_t) override { ++sleeps_; }
  void set_wrap_at(uint32_t value) { wrap_at_ = value; }
  int readings() const { return readings_; }
  int sleeps() const { return sleeps_; }

 private:
  uint32_t next_;
  uint32_t wrap_at_ = UINT32_MAX;
  int readings_ = 0;
  int sleeps_ = 0;
};

TEST(TickDelayTest, WaitsOneTickMoreThanMsDiv55) {
  struct {
    uint32_t ms;
    int ticks_waited;  // until elapsed > ms div 55
  } cases[] = {{1000, 19}, {54, 1}, {55, 2}, {0, 1}};
  for (const auto& c : cases) {
    SteppingTicksEnv env(100);
    testing_support::ScopedEnv scoped(&env);
    common::TickDelay(c.ms);
    // One reading for the start, then one per elapsed tick.
    EXPECT_EQ(env.readings(), 1 + c.ticks_waited) << c.ms;
    EXPECT_EQ(env.sleeps(), c.ticks_waited - 1) << c.ms << ": sleeps instead of spinning";
  }
}

TEST(TickDelayTest, AcrossMidnightNeitherStopsEarlyNorHangs) {
  // The BIOS counter goes back to 0 after 1,573,039 at midnight.
  SteppingTicksEnv env(1573035);
  env.set_wrap_at(1573039);
  testing_support::ScopedEnv scoped(&env);
  common::TickDelay(550);  // 10 ticks
  EXPECT_GE(env.readings(), 11);
  EXPECT_LE(env.readings(), 13);
}

// A stop request (SIGTERM, SIGHUP, SIGQUIT) reads as Esc at the cancel poll,
// cuts the lock-retry wait and the pauses short (but not a wait that must go
// through it), and a run that then ends with 0 ends with 128 + the signal.
TEST(StopRequestTest, ReadsAsEscCutsTheWaitsShortAndSetsTheExitCode) {
  EXPECT_EXIT(
      {
        ScopedConsole s(25, Display::kColor);
        testing_support::MemoryEnv env;  // its clock moves only while the code sleeps
        testing_support::ScopedEnv scoped(&env);
        platform::RequestStop(SIGHUP);
        bool esc = common::EscPressed();
        common::TickDelay(5000);
        platform::WaitMilliseconds(2000);
        bool cut_short = env.slept_ms() == 0;
        common::TickDelay(550, /*through_stop=*/true);
        bool waited_through = env.slept_ms() >= 550;
        std::fprintf(stderr, "esc %d, cut short %d, waited through %d\n", esc, cut_short,
                     waited_through);
        common::EndRun(0);
      },
      testing::ExitedWithCode(128 + SIGHUP), "esc 1, cut short 1, waited through 1");
}

}  // namespace
