// The environment, the program's own path, the clock and the installed Env.
#include "platform/env.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <cstdint>
#include <string>

#include "tests/support/scoped_state.h"

namespace {

using platform::Env;

TEST(EnvTest, GetVariableReadsTheEnvironment) {
  // The three variables cover the three answers. A set but empty variable must come back as an
  // empty string, and one that is absent as std::nullopt, so a caller can tell the two apart.
  testing_support::ScopedVariable set("WC_TEST_VARIABLE", "C:\\WC40");
  testing_support::ScopedVariable empty("WC_TEST_EMPTY", "");
  testing_support::ScopedVariable unset("WC_TEST_UNSET", std::nullopt);
  Env* env = Env::Default();
  EXPECT_EQ(env->GetVariable("WC_TEST_VARIABLE"), "C:\\WC40");
  EXPECT_EQ(env->GetVariable("WC_TEST_EMPTY"), "");
  EXPECT_EQ(env->GetVariable("WC_TEST_UNSET"), std::nullopt);
}

TEST(EnvTest, ProgramPathIsADosTextThatResolvesBackToTheProgram) {
  Env* env = Env::Default();
  std::string dos = env->ProgramPath();
  ASSERT_FALSE(dos.empty());
  // The path starts at the root with a backslash and has no drive letter, so the FileAttributes
  // call below also shows that a DOS path without a drive resolves.
  EXPECT_EQ(dos[0], '\\');
  EXPECT_EQ(dos.find('/'), std::string::npos);
  EXPECT_NE(dos.find("platform_tests"), std::string::npos) << dos;
  uint8_t attributes = 0;
  ASSERT_EQ(env->FileAttributes(dos, &attributes), platform::kDosOk);
  EXPECT_TRUE(attributes & platform::kAttrArchive);
}

TEST(EnvTest, ClockRunsForwardAndSleepWaits) {
  Env* env = Env::Default();
  uint64_t before = env->MonotonicMillis();
  uint32_t ticks_before = env->TickCount();
  // Two whole ticks fit into 120 ms wherever the sleep starts within a tick, so the count must
  // grow by at least 2. There is no upper bound, since a busy machine may wake the thread later.
  env->SleepMillis(120);  // more than two ticks
  uint64_t after = env->MonotonicMillis();
  uint32_t ticks_after = env->TickCount();
  EXPECT_GE(after - before, 120u);
  EXPECT_GE(ticks_after - ticks_before, 2u);
  env->SleepMillis(0);
  EXPECT_GE(env->MonotonicMillis(), after);
}

// The handler has nothing to do but must be installed, because the default action of SIGALRM ends
// the process.
void IgnoreSignal(int) {}

TEST(EnvTest, SleepResumesAfterASignal) {
  struct sigaction action = {};
  action.sa_handler = IgnoreSignal;  // no SA_RESTART: nanosleep returns early
  struct sigaction old_action;
  ASSERT_EQ(sigaction(SIGALRM, &action, &old_action), 0);
  // The zeroed it_interval makes the timer fire only once, 20 ms (20000 microseconds) into the 100
  // ms sleep. A sleep that did not resume would measure about 20.
  itimerval timer = {};
  timer.it_value.tv_usec = 20000;
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);

  Env* env = Env::Default();
  uint64_t before = env->MonotonicMillis();
  env->SleepMillis(100);
  uint64_t slept = env->MonotonicMillis() - before;
  sigaction(SIGALRM, &old_action, nullptr);
  EXPECT_GE(slept, 100u);
}

TEST(EnvTest, NowIsAPlausibleLocalTime) {
  platform::LocalDateTime now = Env::Default()->Now();
  EXPECT_GE(now.year, 2020);
  EXPECT_LE(now.year, 9999);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
  EXPECT_LE(now.hour, 23);
  EXPECT_LE(now.minute, 59);
  EXPECT_LE(now.second, 59);
  EXPECT_GE(now.hundredths, 0);
  EXPECT_LE(now.hundredths, 99);
  EXPECT_GE(now.weekday, 0);
  EXPECT_LE(now.weekday, 6);
}

TEST(EnvTest, LocalTimeFollowsTheTimeZone) {
  Env* env = Env::Default();
  platform::LocalDateTime utc, ahead;
  {
    testing_support::ScopedVariable zone("TZ", "UTC0");
    // The C library caches the zone, so tzset has to follow each change of TZ. The call after both
    // scopes does the same once the variable has been put back.
    tzset();
    utc = env->Now();
  }
  {
    testing_support::ScopedVariable zone("TZ", "XYZ-5");  // five hours east of UTC
    tzset();
    ahead = env->Now();
  }
  tzset();
  int utc_minutes = utc.hour * 60 + utc.minute;
  int ahead_minutes = ahead.hour * 60 + ahead.minute;
  // The double modulo handles a midnight between the two zones. With UTC at 22:30 (1350) and the
  // other at 03:30 (210), the difference is -1140, which becomes 300.
  int difference = ((ahead_minutes - utc_minutes) % 1440 + 1440) % 1440;
  // Five hours, give or take a minute that may have turned between the calls.
  EXPECT_GE(difference, 299);
  EXPECT_LE(difference, 301);
}

}  // namespace
