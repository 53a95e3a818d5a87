// The random part of a pause between lock retries, so that two stations that
// collided do not retry in step.
#pragma once

#include <cstdint>

#include "platform/env.h"

namespace common {

class RetryJitter {
 public:
  // Seeds itself from the current Env's monotonic clock at the first Next,
  // so that the clock of a test's installed Env is the one that counts.
  constexpr RetryJitter() = default;
  // Seeds from `env`'s monotonic clock now.
  explicit RetryJitter(platform::Env& env) { Seed(env.MonotonicMillis()); }

  // A pseudo-random number from 0 to `bound` - 1 (`bound` > 0).
  uint32_t Next(uint32_t bound);

 private:
  void Seed(uint64_t millis);

  uint32_t state_ = 0;  // 0: not seeded yet
};

}  // namespace common
