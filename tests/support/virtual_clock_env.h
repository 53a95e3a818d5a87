// Real files and locks, and a clock that stands still until the code sleeps:
// retry pauses take no real time, and a test can look at each sleep.
#pragma once

#include <cstdint>
#include <functional>

#include "tests/support/delegating_env.h"

namespace testing_support {

class VirtualClockEnv : public DelegatingEnv {
 public:
  uint64_t MonotonicMillis() override { return now_ms_; }
  uint32_t TickCount() override { return static_cast<uint32_t>(now_ms_ / 55); }
  void SleepMillis(uint32_t milliseconds) override {
    now_ms_ += milliseconds;
    if (on_sleep) on_sleep();
  }
  uint64_t now_ms() const { return now_ms_; }
  std::function<void()> on_sleep;

 private:
  uint64_t now_ms_ = 1000000;
};

}  // namespace testing_support
