/*
 * Maps engine error numbers to the class a caller acts on, and hands out the one settings object
 * of the process.
 */
#include "engine/status.h"

#include <algorithm>

namespace engine {

// Never destroyed: the exit procedure still uses them while the program's
// static objects go away.
EngineSettings& Settings() {
  static EngineSettings* settings = new EngineSettings;
  return *settings;
}

ErrorClass ClassOfError(uint16_t error) {
  if (error == 0) return ErrorClass::kSuccess;
  // A number inside the search range needs no entry of its own: 10250 lies in 10200..10299.
  if (error == kErrDosFileNotFound || (error >= kFirstSearchMiss && error <= kLastSearchMiss) ||
      error == kErrNotFoundOther) {
    return ErrorClass::kNotFound;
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
      return ErrorClass::kRetry;
    default:
      break;
  }
  // What matches no test ends as fatal: 10140 does, while 10397 was already taken as a retry.
  if (error >= kFirstRolledBack && error <= kLastRolledBack) return ErrorClass::kRolledBack;
  return ErrorClass::kFatal;
}

}  // namespace engine
