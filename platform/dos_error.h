// Turning POSIX error numbers into the DOS error codes of env.h.
//
//   errno                                  DOS code
//   ENOENT                                 2  file not found
//   ENOTDIR, ELOOP, ENAMETOOLONG           3  path not found
//   EMFILE, ENFILE                         4  too many open files
//   EACCES, EPERM, EROFS, EISDIR, ETXTBSY  5  access denied
//   EBADF                                  6  invalid handle
//   EINVAL (opening only)                  12 invalid access
//   EAGAIN, EACCES (locking only)          33 lock violation
//   anything else                          31 general failure
//
// Whether a missing name is the file itself (2) or a directory on the way to
// it (3) is decided by the path resolver, which looks at each component; an
// ENOENT that reaches this table concerns the file itself.
#pragma once

#include <cstdint>

namespace platform {

enum class ErrnoSite {
  kOpen,   // open or create
  kLock,   // a byte-range lock request
  kOther,  // everything else on a path or a handle
};

uint16_t DosErrorFromErrno(int error, ErrnoSite site);

}  // namespace platform
