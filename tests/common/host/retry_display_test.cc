#include "common/host/retry_display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/host/locked_database.h"
#include "tests/support/delegating_env.h"
#include "tests/support/memory_env.h"
#include "tests/support/run_program.h"

namespace common {
namespace {

// Without the frame's hooks (a tool that never connected them) the retries
// still pause: a plain sleep of the current Env, the whole pause.
TEST(RetryDisplayTest, UnsetPauseSleepsTheWholePauseOnTheCurrentEnv) {
  SetRetryDisplay(RetryDisplay{});
  testing_support::MemoryEnv env;
  testing_support::ScopedEnv scoped(&env);
  const uint64_t start = env.MonotonicMillis();
  PauseBeforeRetry(730, /*through_stop=*/false);
  EXPECT_EQ(env.MonotonicMillis() - start, 730u);
  ShowRetryStatus("Lock retry #1");  // nothing to show it on: no effect
  EndRunForRetryStop();              // returns: the retries go on
}

// Without any fatal report installed the run still ends, with exit code 1
// and the report as a line on standard error.
TEST(RetryDisplayTest, FatalReportWithNoneInstalledEndsTheRunWithALine) {
  startup_testing::ProgramResult run = startup_testing::RunForked([](int output) {
    if (dup2(output, STDERR_FILENO) < 0) _exit(98);
    SetDefaultFatalReport(nullptr);
    SetFatalReport(nullptr);
    ReportFatal("FILE DATABASE : Unable to read database!", 10140);
  });
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(
      run.output.find("Fatal Error - FILE DATABASE : Unable to read database! Code - 10140\n"),
      std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace common
