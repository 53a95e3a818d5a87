#include "engine/status.h"

#include <algorithm>

namespace engine {

// Never destroyed: the exit procedure still uses them while the program's
// static objects go away.
EngineSettings& Settings() {
  static EngineSettings* settings = new EngineSettings;
  return *settings;
}

constinit EngineStateStorage g_engine_state;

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

}  // namespace engine
