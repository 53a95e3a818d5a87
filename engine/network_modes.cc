#include "engine/internal/network_modes.h"

#include "engine/internal/engine_state.h"
#include "engine/status.h"
#include "platform/env.h"

namespace engine {
namespace {

// The BIOS clock tick that the network shell counts its waits in.
constexpr uint32_t kClockTickMs = 55;

// The waits between lock attempts, through the platform clock.
void EngineDelay(uint32_t milliseconds) { platform::CurrentEnv()->SleepMillis(milliseconds); }

// Mode 0 locks nothing.
bool LockNothing(uint32_t, uint32_t, platform::File*, uint32_t, uint32_t) { return true; }
bool UnlockNothing(uint32_t, uint32_t, platform::File*) { return true; }

// Mode 2: byte-range locks, retried every `delay` ms until `timeout` ms have
// been waited (768/64: 12 attempts, 3072/64: 48, 0/0: one).
bool LockRange(uint32_t offset, uint32_t length, platform::File* handle, uint32_t timeout,
               uint32_t delay) {
  if (handle == nullptr) return false;
  uint32_t waited = 0;
  for (;;) {
    waited += delay;
    if (handle->Lock(offset, length) == platform::kDosOk) return true;
    if (waited >= timeout) return false;
    EngineDelay(delay);
  }
}

bool UnlockRange(uint32_t offset, uint32_t length, platform::File* handle) {
  return handle != nullptr && handle->Unlock(offset, length) == platform::kDosOk;
}

// One request to the network shell for a record lock. The shell itself
// waits up to `ticks` clock ticks for the range to come free; here that is
// one attempt at the start and one after each tick.
bool ShellLockRequest(uint32_t offset, uint32_t length, platform::File* handle, uint32_t ticks) {
  for (uint32_t tick = 0;; ++tick) {
    if (handle->Lock(offset, length) == platform::kDosOk) return true;
    if (tick >= ticks) return false;
    EngineDelay(kClockTickMs);
  }
}

// Mode 1: the network shell's record locks stand on the same byte-range
// locks, with its own timing: one request that waits `timeout` div 55 ticks,
// then while fewer than `timeout` ms have been counted, requests that do not
// wait, `delay` ms apart (768/64: about 715 + 640 ms in all).
bool LockRangeMode1(uint32_t offset, uint32_t length, platform::File* handle, uint32_t timeout,
                    uint32_t delay) {
  if (handle == nullptr) return false;
  bool locked = ShellLockRequest(offset, length, handle, timeout / kClockTickMs);
  if (locked || timeout == 0) return locked;
  uint32_t waited = delay;
  while (!locked && waited < timeout) {
    locked = ShellLockRequest(offset, length, handle, 0);
    waited += delay;
    if (!locked && waited < timeout) EngineDelay(delay);
  }
  return locked;
}

// There is no critical-error handler to take back on this platform.
bool StopNetwork() { return true; }

}  // namespace

bool InstallNetworkMode(uint8_t mode) {
  EngineState& engine = Engine();
  switch (mode) {
    case 0:
      engine.lock_hook = LockNothing;
      engine.unlock_hook = UnlockNothing;
      engine.station_count = 0;
      break;
    case 1:
      engine.lock_hook = LockRangeMode1;
      engine.unlock_hook = UnlockRange;
      engine.station_count = MaxStations;
      break;
    case 2:
      engine.lock_hook = LockRange;
      engine.unlock_hook = UnlockRange;
      engine.station_count = MaxStations;
      break;
    default:
      return false;
  }
  engine.network_stop_hook = StopNetwork;
  return true;
}

}  // namespace engine
