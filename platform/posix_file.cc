/*
 * Carries out reads, writes, locks and size changes on one descriptor and answers with DOS error
 * codes. OpenHostFile and CreateHostFile open a descriptor and hand it to FinishOpen, which checks
 * the kind of file and either closes the descriptor or gives it to a PosixFile. That object then
 * owns it until Close or the destructor. A handle's locks are recorded twice, in the kernel and in
 * held_, and Lock and Unlock keep the two in step.
 */
#include "platform/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/dos_error.h"

namespace platform {
namespace {

constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
// Each single transfer stays well below SSIZE_MAX.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

// Written with a subtraction because offset + length could wrap around. With offset equal to
// kMaxOffset a length of 0 fits and a length of 1 does not.
bool RangeFits(uint64_t offset, uint64_t length) {
  return offset <= kMaxOffset && length <= kMaxOffset - offset;
}

// Ranges are half open, so neighbours do not overlap: with 100 to 150 held and 150 to 160 asked,
// 150 < 150 is false. The sums cannot wrap, since RangeFits has passed both ranges.
bool Overlaps(uint64_t a_offset, uint64_t a_length, uint64_t b_offset, uint64_t b_length) {
  return a_offset < b_offset + b_length && b_offset < a_offset + a_length;
}

// Sets or clears (F_UNLCK) an open-file-description lock on a byte range
// without waiting; answers fcntl's result, with errno set on failure.
int SetOfdLock(int fd, short type, uint64_t offset, uint64_t length) {
  struct flock request = {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = static_cast<off_t>(offset);
  request.l_len = static_cast<off_t>(length);
  int result;
  do {
    result = fcntl(fd, F_OFD_SETLK, &request);
  } while (result != 0 && errno == EINTR);
  return result;
}

// A non-blocking open keeps a pipe from stalling the open; the flag is
// cleared again once the file is known to be a regular file. Of the flags
// that F_SETFL changes no other is ever set, so one call clears it.
uint16_t ClearNonBlocking(int fd) {
  if (fcntl(fd, F_SETFL, 0) < 0) {
    return DosErrorFromErrno(errno, ErrnoSite::kOther);
  }
  return kDosOk;
}

int OpenRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Takes over fd: on failure it is closed here, on success the new PosixFile owns it. fstat looks
// at the file really opened, whatever happened to the name since the caller checked it.
uint16_t FinishOpen(int fd, bool writable, bool truncate, std::string_view dos_name,
                    std::unique_ptr<File>* file) {
  struct stat info;
  uint16_t status = kDosOk;
  if (fstat(fd, &info) != 0) {
    status = DosErrorFromErrno(errno, ErrnoSite::kOther);
  } else if (!S_ISREG(info.st_mode)) {
    status = kDosAccessDenied;
  } else {
    status = ClearNonBlocking(fd);
  }
  // The file is emptied only now, and not with O_TRUNC at the open, so that nothing is cut before
  // the handle is known to be a regular file.
  if (status == kDosOk && truncate) {
    int result;
    do {
      result = ftruncate(fd, 0);
    } while (result != 0 && errno == EINTR);
    if (result != 0) status = DosErrorFromErrno(errno, ErrnoSite::kOther);
  }
  if (status != kDosOk) {
    close(fd);
    return status;
  }
  *file = std::make_unique<PosixFile>(fd, writable, std::string(dos_name));
  return kDosOk;
}

}  // namespace

PosixFile::PosixFile(int fd, bool writable, std::string dos_name)
    : fd_(fd), writable_(writable), name_(std::move(dos_name)) {}

PosixFile::~PosixFile() {
  if (fd_ >= 0) close(fd_);
}

uint16_t PosixFile::ReadAt(uint64_t offset, void* buffer, std::size_t count, std::size_t* done) {
  std::size_t ignored;
  if (done == nullptr) done = &ignored;
  *done = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  if (!RangeFits(offset, count)) return kDosGeneralFailure;
  auto* bytes = static_cast<uint8_t*>(buffer);
  std::size_t total = 0;
  // pread may give less than asked, so the loop goes on until count is reached or the file ends.
  // Reading 20 bytes at offset 4 of a 10-byte file takes 6, then 0, and reports 6 with kDosOk.
  while (total < count) {
    std::size_t chunk = std::min(count - total, kMaxChunk);
    ssize_t n = pread(fd_, bytes + total, chunk, static_cast<off_t>(offset + total));
    if (n < 0) {
      if (errno == EINTR) continue;
      *done = total;
      return DosErrorFromErrno(errno, ErrnoSite::kOther);
    }
    if (n == 0) break;  // end of file
    total += static_cast<std::size_t>(n);
  }
  *done = total;
  return kDosOk;
}

uint16_t PosixFile::ReadOnce(uint64_t offset, void* buffer, std::size_t count, std::size_t* done) {
  std::size_t ignored;
  if (done == nullptr) done = &ignored;
  *done = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  if (!RangeFits(offset, count)) return kDosGeneralFailure;
  ssize_t n;
  do {
    n = pread(fd_, buffer, std::min(count, kMaxChunk), static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return DosErrorFromErrno(errno, ErrnoSite::kOther);
  *done = static_cast<std::size_t>(n);
  return kDosOk;
}

uint16_t PosixFile::WriteAt(uint64_t offset, const void* buffer, std::size_t count,
                            std::size_t* done) {
  std::size_t ignored;
  if (done == nullptr) done = &ignored;
  *done = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  if (!writable_) return kDosAccessDenied;
  if (!RangeFits(offset, count)) return kDosGeneralFailure;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  std::size_t total = 0;
  while (total < count) {
    std::size_t chunk = std::min(count - total, kMaxChunk);
    ssize_t n = pwrite(fd_, bytes + total, chunk, static_cast<off_t>(offset + total));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Out of space: DOS reports the bytes that made it, and the caller
      // sees the short count.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
      *done = total;
      return DosErrorFromErrno(errno, ErrnoSite::kOther);
    }
    // No progress and no error: stopping here keeps the loop from running forever.
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  *done = total;
  return kDosOk;
}

uint16_t PosixFile::Size(uint64_t* size) {
  *size = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  struct stat info;
  if (fstat(fd_, &info) != 0) return DosErrorFromErrno(errno, ErrnoSite::kOther);
  *size = static_cast<uint64_t>(info.st_size);
  return kDosOk;
}

uint16_t PosixFile::Truncate(uint64_t size) {
  if (fd_ < 0) return kDosInvalidHandle;
  if (!writable_) return kDosAccessDenied;
  if (size > kMaxOffset) return kDosGeneralFailure;
  int result;
  do {
    result = ftruncate(fd_, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result != 0) return DosErrorFromErrno(errno, ErrnoSite::kOther);
  return kDosOk;
}

uint16_t PosixFile::Sync() {
  if (fd_ < 0) return kDosInvalidHandle;
  int result;
  do {
    // fdatasync waits for the data and for what is needed to read it back, such as a new size, but
    // not for the time stamps.
    result = fdatasync(fd_);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return DosErrorFromErrno(errno, ErrnoSite::kOther);
  return kDosOk;
}

uint16_t PosixFile::Lock(uint64_t offset, uint64_t length) {
  if (fd_ < 0) return kDosInvalidHandle;
  // Must be settled before fcntl, where a length of 0 means up to the end of the file however far
  // it grows.
  if (length == 0) return kDosOk;
  if (!RangeFits(offset, length)) return kDosGeneralFailure;
  // The kernel would grant this handle an overlap with its own lock, so only held_ can refuse it.
  for (const Range& range : held_) {
    if (Overlaps(offset, length, range.offset, range.length)) return kDosLockViolation;
  }
  if (SetOfdLock(fd_, writable_ ? F_WRLCK : F_RDLCK, offset, length) != 0) {
    return DosErrorFromErrno(errno, ErrnoSite::kLock);
  }
  held_.push_back({offset, length});
  return kDosOk;
}

uint16_t PosixFile::Unlock(uint64_t offset, uint64_t length) {
  if (fd_ < 0) return kDosInvalidHandle;
  if (length == 0) return kDosOk;
  auto found = std::find_if(held_.begin(), held_.end(), [&](const Range& range) {
    return range.offset == offset && range.length == length;
  });
  if (found == held_.end()) return kDosLockViolation;
  // The record goes only after the kernel has let go; after a failure the range stays listed and
  // can be unlocked again.
  if (SetOfdLock(fd_, F_UNLCK, offset, length) != 0) {
    return DosErrorFromErrno(errno, ErrnoSite::kOther);
  }
  held_.erase(found);
  return kDosOk;
}

uint16_t PosixFile::Close() {
  if (fd_ < 0) return kDosInvalidHandle;
  int result = close(fd_);
  // Kept at once, before later calls can change errno. fd_ is cleared whatever close answered, so
  // neither a second Close nor the destructor closes a number that may by then belong to another
  // file.
  int error = errno;
  fd_ = -1;
  held_.clear();
  // After EINTR the descriptor is gone on Linux all the same.
  if (result != 0 && error != EINTR) return DosErrorFromErrno(error, ErrnoSite::kOther);
  return kDosOk;
}

uint16_t OpenHostFile(const std::string& host_path, OpenAccess access, std::string_view dos_name,
                      std::unique_ptr<File>* file, bool known_regular) {
  // Refuse what is not a regular file before opening it: opening a device
  // can have effects of its own.
  struct stat info;
  // stat follows links, so a link to a regular file may be opened. A failing stat is not reported
  // here but left to the open below.
  if (!known_regular && stat(host_path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return kDosAccessDenied;
  }
  bool writable = access == OpenAccess::kReadWrite;
  int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = OpenRetrying(host_path.c_str(), flags, 0);
  if (fd < 0) return DosErrorFromErrno(errno, ErrnoSite::kOpen);
  return FinishOpen(fd, writable, /*truncate=*/false, dos_name, file);
}

uint16_t CreateHostFile(const std::string& host_path, std::string_view dos_name,
                        std::unique_ptr<File>* file, bool exclusive) {
  struct stat info;
  // Unlike OpenHostFile this looks at the name itself, and O_NOFOLLOW below refuses a link that
  // appears in between.
  if (lstat(host_path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return kDosAccessDenied;
    if (exclusive) return kDosFileExists;
  }
  int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  // O_EXCL makes the kernel test and create in one step: of two processes that both passed the
  // lstat, one gets the file and the other EEXIST.
  if (exclusive) flags |= O_EXCL;
  int fd = OpenRetrying(host_path.c_str(), flags, 0666);
  if (fd < 0) {
    // The name appeared after the check: another process made it (EEXIST),
    // or it is a symbolic link (ELOOP, or EEXIST with O_EXCL).
    if (errno == EEXIST && exclusive) {
      return lstat(host_path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? kDosFileExists
                                                                           : kDosAccessDenied;
    }
    if (errno == ELOOP) return kDosAccessDenied;
    return DosErrorFromErrno(errno, ErrnoSite::kOpen);
  }
  return FinishOpen(fd, /*writable=*/true, /*truncate=*/!exclusive, dos_name, file);
}

}  // namespace platform
