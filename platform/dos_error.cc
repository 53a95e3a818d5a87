/*
 * Maps an errno value to a DOS code, first by the meaning it has for a lock request and then by
 * one table for the other cases.
 */
#include "platform/dos_error.h"

#include <cerrno>

#include "platform/env.h"

namespace platform {

uint16_t DosErrorFromErrno(int error, ErrnoSite site) {
  // Must come before the switch, where EACCES would give 5 instead of 33.
  if (site == ErrnoSite::kLock && (error == EAGAIN || error == EACCES || error == EWOULDBLOCK)) {
    return kDosLockViolation;
  }
  switch (error) {
    case 0:
      return kDosOk;
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case EINVAL:
      return site == ErrnoSite::kOpen ? kDosInvalidAccess : kDosGeneralFailure;
    default:
      return kDosGeneralFailure;
  }
}

}  // namespace platform
