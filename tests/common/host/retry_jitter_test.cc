// The random part of the retry pauses: inside its bound, and seeded from the
// clock of the Env that is in use when it is first asked.
#include "common/host/retry_jitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/support/delegating_env.h"
#include "tests/support/virtual_clock_env.h"

namespace {

using common::RetryJitter;
using testing_support::VirtualClockEnv;

std::vector<uint32_t> Draw(RetryJitter& jitter, uint32_t bound, int count) {
  std::vector<uint32_t> drawn;
  for (int i = 0; i < count; ++i) drawn.push_back(jitter.Next(bound));
  return drawn;
}

TEST(RetryJitterTest, StaysBelowItsBoundAndSpreads) {
  VirtualClockEnv env;
  for (uint32_t bound : {1u, 200u, 500u}) {
    SCOPED_TRACE(bound);
    RetryJitter jitter(env);
    std::vector<uint32_t> drawn = Draw(jitter, bound, 400);
    uint32_t low = bound, high = 0;
    for (uint32_t n : drawn) {
      EXPECT_LT(n, bound);
      low = std::min(low, n);
      high = std::max(high, n);
    }
    // Not stuck on one value: the pauses of two colliding stations part.
    if (bound > 1) {
      EXPECT_GT(high - low, bound / 2);
    }
  }
}

TEST(RetryJitterTest, SeedComesFromTheClockOfTheEnvInUse) {
  VirtualClockEnv env;
  RetryJitter now(env);
  const std::vector<uint32_t> at_start = Draw(now, 500, 8);

  // Unseeded, it takes the clock of the Env installed at its first draw.
  RetryJitter lazy;
  {
    testing_support::ScopedEnv installed(&env);
    EXPECT_EQ(Draw(lazy, 500, 8), at_start);
  }

  // Another moment gives another series.
  env.SleepMillis(1);
  RetryJitter later(env);
  EXPECT_NE(Draw(later, 500, 8), at_start);
}

}  // namespace
