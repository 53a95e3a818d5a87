#include "engine/engine_start.h"

#include <cstdlib>

#include "engine/buffer_pool_hooks.h"
#include "engine/status.h"
#include "engine/table_open.h"
#include "platform/env.h"

namespace engine {
namespace {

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

// Mode 1: the network shell's record locks stand on the same byte-range
// locks, with its own timing: one request, then while fewer than `timeout` ms
// have been counted, another request, waiting `delay` ms after each failure
// that leaves time.
bool LockRangeMode1(uint32_t offset, uint32_t length, platform::File* handle, uint32_t timeout,
                    uint32_t delay) {
  if (handle == nullptr) return false;
  bool locked = handle->Lock(offset, length) == platform::kDosOk;
  if (locked || timeout == 0) return locked;
  uint32_t waited = delay;
  while (!locked && waited < timeout) {
    locked = handle->Lock(offset, length) == platform::kDosOk;
    waited += delay;
    if (!locked && waited < timeout) EngineDelay(delay);
  }
  return locked;
}

// There is no critical-error handler to take back on this platform.
bool StopNetwork() { return true; }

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

// Closes what is still open when the program ends.
void CloseAtExit() {
  if (Engine().started) TableCloseAll();
}

void RegisterExitProcedure() {
  static const bool registered = [] {
    std::atexit(CloseAtExit);
    return true;
  }();
  (void)registered;
}

}  // namespace

uint32_t EngineStart(uint8_t network_mode, int32_t heap_reserve, uint16_t ems_buffers) {
  EngineState& engine = Engine();
  ResetStatus();
  if (engine.started) {
    Fail(kErrAlreadyStarted);
    return 0;
  }
  engine.busy = false;
  engine.open_tables.clear();
  engine.saved_mapping = 0;
  if (!InstallNetworkMode(network_mode)) {
    if (EngineOk()) Fail(kErrNetworkMode);
    return 0;
  }
  engine.single_user = network_mode == 0;
  engine.network_mode = network_mode;
  ems_buffers = 0;  // no expanded memory on this platform
  if (heap_reserve < 0) heap_reserve = 0;
  uint32_t result = 0;
  if (!AllocateBuffers(heap_reserve, ems_buffers, &result)) {
    if (EngineOk()) Fail(kErrTooFewBuffers);
    engine.network_stop_hook();
    return 0;
  }
  engine.expanded_memory_in_use = (result >> 16) != 0;
  engine.started = true;
  // Registered once the buffers exist, so that everything the engine set up
  // so far is still there when the program ends and the procedure runs.
  RegisterExitProcedure();
  return result;
}

void EngineStop() {
  EngineState& engine = Engine();
  ResetStatus();
  if (!engine.started) {
    Fail(kErrNotStarted);
    return;
  }
  TableCloseAll();
  if (!EngineOk()) return;
  engine.started = false;
  ReleaseBuffers();
  bool stopped = engine.network_stop_hook == nullptr || engine.network_stop_hook();
  if (!stopped) Fail(kErrNetworkStop);
}

void EngineDelay(uint32_t milliseconds) { platform::CurrentEnv()->SleepMillis(milliseconds); }

}  // namespace engine
