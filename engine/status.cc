#include "engine/status.h"

#include <algorithm>

namespace engine {

// Never destroyed: the exit procedure still uses them while the program's
// static objects go away.
EngineSettings& Settings() {
  static EngineSettings* settings = new EngineSettings;
  return *settings;
}

EngineState& Engine() {
  static EngineState* state = new EngineState;
  return *state;
}

uint16_t ClassOfError(uint16_t error) {
  if (error == 0) return 0;
  if (error == kErrDosFileNotFound || (error >= 10200 && error <= 10299) ||
      error == kErrNotFoundOther) {
    return 1;
  }
  switch (error) {
    case kErrDosPathNotFound:
    case kErrReadOnly:
    case kErrDriveNotReady:
    case kErrStationZero:
    case kErrWriteLockTimeout:
    case kErrReadLockRefresh:
    case kErrLockPassing:
    case kErrOpenLock:
    case kErrDosFailureShared:
    case kErrAutoRefresh:
      return 2;
    default:
      break;
  }
  if (error >= 10001 && error <= 10009) return 3;
  return 4;
}

void ResetStatus() {
  EngineState& s = Engine();
  s.ok = true;
  s.error = 0;
  s.critical_error_seen = false;
  s.lock_refusal_seen = false;
}

bool Fail(uint16_t error) {
  EngineState& s = Engine();
  s.ok = false;
  s.error = error;
  return false;
}

bool IsOpenTable(const IsamTable* table) {
  const auto& list = Engine().open_tables;
  return std::find(list.begin(), list.end(), table) != list.end();
}

}  // namespace engine
