// The engine-wide state beside the status (status.h), and the status calls
// of the engine's own operations.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/status.h"

namespace platform {
class File;
}

namespace engine {

struct IsamTable;

// Lock services of the network mode, installed by EngineStart. `handle` is the
// file whose bytes are locked.
using LockHook = bool (*)(uint32_t offset, uint32_t length, platform::File* handle,
                          uint32_t timeout_ms, uint32_t delay_ms);
using UnlockHook = bool (*)(uint32_t offset, uint32_t length, platform::File* handle);
using NetworkStopHook = bool (*)();

struct EngineState {
  bool started = false;
  bool busy = false;  // an operation runs with expanded-memory buffers mapped
  uint8_t network_mode = 0;
  bool single_user = true;
  uint16_t station_count = 0;
  LockHook lock_hook = nullptr;
  UnlockHook unlock_hook = nullptr;
  NetworkStopHook network_stop_hook = nullptr;
  std::vector<IsamTable*> open_tables;  // in the order they were opened
  bool expanded_memory_in_use = false;  // never on Linux; the paths stay
  uint8_t saved_mapping = 0;
  bool critical_error_seen = false;  // drive not ready during a file call
  bool lock_refusal_seen = false;    // a file call refused by a lock
};

// The engine state lives for the whole process and is never destroyed: the
// exit procedure still uses it while the program's static objects go away.
// It is constant-initialised, so it is there before any constructor runs and
// reaching it costs no guard or call (every operation reaches it many times).
struct EngineStateStorage {
  constexpr EngineStateStorage() : state() {}
  ~EngineStateStorage() {}  // deliberately leaves `state` alive
  union {
    EngineState state;
  };
};
extern constinit EngineStateStorage g_engine_state;

inline EngineState& Engine() { return g_engine_state.state; }

// Status reset at the start of every operation: success, no error, the
// critical-error flags cleared.
inline void ResetStatus() {
  CurrentStatus() = EngineStatus{};
  EngineState& s = Engine();
  s.critical_error_seen = false;
  s.lock_refusal_seen = false;
}
// Records a failure; returns false so that callers can `return Fail(n);`.
inline bool Fail(uint16_t error) {
  CurrentStatus() = EngineStatus{.ok = false, .error = error};
  return false;
}
// Records a failure raised by a check that found a file's bytes wrong, with
// the check beside the number; returns false like Fail.
inline bool FailDamaged(uint16_t error, DamageSite site) {
  CurrentStatus() = EngineStatus{.ok = false, .damage = site, .error = error};
  return false;
}

// Runs `step` and puts the status back as it was, so that clean-up after a
// failure keeps the failure's error.
template <typename Step>
void WithStatusKept(Step step) {
  const EngineStatus before = CurrentStatus();
  step();
  CurrentStatus() = before;
}

// Is `table` in the open-tables list?
inline bool IsOpenTable(const IsamTable* table) {
  for (const IsamTable* open : Engine().open_tables) {
    if (open == table) return true;
  }
  return false;
}

}  // namespace engine
