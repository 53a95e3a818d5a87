#include "common/host/retry_jitter.h"

namespace common {

void RetryJitter::Seed(uint64_t millis) {
  // Spread the clock over the word; never 0, where xorshift would stay.
  state_ = (static_cast<uint32_t>(millis) * 2654435761u) | 1u;
}

uint32_t RetryJitter::Next(uint32_t bound) {
  if (state_ == 0) Seed(platform::CurrentEnv()->MonotonicMillis());
  // xorshift32
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_ % bound;
}

}  // namespace common
