// File, the DOS handle, over a POSIX file descriptor.
//
// Reads and writes are positioned (pread/pwrite) and carried on over partial
// transfers and interrupted calls. As on DOS, a read at the end of the file
// is short and a write that runs out of space stops early; both report
// success with the count actually moved, and the caller decides.
//
// Byte-range locks are open-file-description locks (F_OFD_SETLK), so they
// belong to this handle: two handles of one file exclude each other even in
// one process. They never wait. On top of them the handle keeps the DOS
// rules for its own locks, which POSIX would merge silently: a lock that
// overlaps one this handle already holds is refused (33), and an unlock must
// name exactly a range that this handle locked (33 otherwise). A range of
// length 0 holds nothing; locking or unlocking it succeeds and changes
// nothing. POSIX grants exclusive locks only on handles open for writing,
// so a read-only handle takes a shared lock instead: as a DOS lock does, it
// refuses and is refused by every lock of a read/write handle over the
// range, but two read-only handles do not exclude each other.
//
// Writing or truncating through a read-only handle is kDosAccessDenied, as
// on DOS.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace platform {

class PosixFile final : public File {
 public:
  // Takes over `fd`. `writable` tells whether it was opened for writing.
  PosixFile(int fd, bool writable, std::string dos_name);
  ~PosixFile() override;
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  uint16_t ReadAt(uint64_t offset, void* buffer, std::size_t count, std::size_t* done) override;
  // One pread, repeated only when a signal interrupted it before it read anything.
  uint16_t ReadOnce(uint64_t offset, void* buffer, std::size_t count, std::size_t* done) override;
  uint16_t WriteAt(uint64_t offset, const void* buffer, std::size_t count,
                   std::size_t* done) override;
  uint16_t Size(uint64_t* size) override;
  uint16_t Truncate(uint64_t size) override;
  uint16_t Sync() override;
  uint16_t Lock(uint64_t offset, uint64_t length) override;
  uint16_t Unlock(uint64_t offset, uint64_t length) override;
  uint16_t Close() override;
  const std::string& Name() const override { return name_; }

 private:
  struct Range {
    uint64_t offset;
    uint64_t length;
  };

  int fd_;
  bool writable_;
  std::string name_;
  std::vector<Range> held_;  // the locks this handle holds, in the order taken
};

// Opens the regular file at `host_path`. Anything else (a directory, a
// device, a pipe) is refused with kDosAccessDenied. `known_regular`: the
// caller's own lstat just saw a regular file there, so the check before the
// open is not made twice (the kind is checked again on the open handle).
uint16_t OpenHostFile(const std::string& host_path, OpenAccess access, std::string_view dos_name,
                      std::unique_ptr<File>* file, bool known_regular = false);

// Creates the regular file at `host_path` (mode 0666 less the umask) or
// empties the existing one, and opens it read/write. A symbolic link, a
// directory or any other kind of file under that name is refused with
// kDosAccessDenied and left as it is. With `exclusive` any existing name
// is refused with kDosFileExists, in the same step that creates the file.
uint16_t CreateHostFile(const std::string& host_path, std::string_view dos_name,
                        std::unique_ptr<File>* file, bool exclusive = false);

}  // namespace platform
