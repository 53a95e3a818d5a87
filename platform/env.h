// The one seam between the suite and the operating system.
//
// The engine and the host layer reach files, byte-range locks, the clock and
// the environment only through Env and File, so that a test can put another
// implementation (for example one that injects faults) in the place of the
// real one. Env::Default() is the POSIX implementation.
//
// Paths are DOS texts ("C:\WC40\MAKEWILD.DAT", "FILES\A.ZIP"); the
// implementation turns them into host paths when a file is opened, tested or
// created (drive letters through DOSDRIVE_X, case-insensitive names).
//
// Every operation answers with a DOS error code (DosError); 0 is success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The DOS error codes that the engine and the programs test for.
enum DosError : uint16_t {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInvalidAccess = 12,
  kDosSharingViolation = 32,
  kDosLockViolation = 33,   // a byte-range lock held by another handle
  kDosGeneralFailure = 31,  // anything without a closer DOS code
  kDosFileExists = 80,      // "create new file" found the name taken
};

// DOS file attribute bits, as FileAttributes reports them.
enum DosAttribute : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrVolumeLabel = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

struct LocalDateTime {
  int year = 1980;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;     // 0..23
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  int weekday = 0;  // 0 = Sunday
};

// An open file: one DOS handle. Reads and writes are positioned. Locks are
// exclusive byte-range locks that belong to this handle (not the process),
// never block, and answer kDosLockViolation when another handle holds an
// overlapping lock. A read-only handle locks as well; only the locks of two
// read-only handles may overlap (see posix_file.h).
class File {
 public:
  virtual ~File() = default;

  // Reads up to `count` bytes at `offset`; `*done` is the number read (fewer
  // at the end of the file).
  virtual uint16_t ReadAt(uint64_t offset, void* buffer, std::size_t count, std::size_t* done) = 0;
  // Reads up to `count` bytes at `offset` in one call of the system, for a
  // caller that learns from `*done` whether the file ends before `count`:
  // fewer come back at the end of the file and, rarely, when the system
  // answers short. ReadAt, which carries on until `count` or the end, is the
  // default.
  virtual uint16_t ReadOnce(uint64_t offset, void* buffer, std::size_t count, std::size_t* done) {
    return ReadAt(offset, buffer, count, done);
  }
  // Writes `count` bytes at `offset`; `*done` is the number written.
  virtual uint16_t WriteAt(uint64_t offset, const void* buffer, std::size_t count,
                           std::size_t* done) = 0;
  virtual uint16_t Size(uint64_t* size) = 0;
  virtual uint16_t Truncate(uint64_t size) = 0;
  // Commits written data to the medium (DOS commit).
  virtual uint16_t Sync() = 0;
  virtual uint16_t Lock(uint64_t offset, uint64_t length) = 0;
  virtual uint16_t Unlock(uint64_t offset, uint64_t length) = 0;
  // Closes the handle; later calls answer kDosInvalidHandle. The destructor
  // closes a handle that is still open and ignores the result.
  virtual uint16_t Close() = 0;

  // The DOS name the file was opened with.
  virtual const std::string& Name() const = 0;
};

enum class OpenAccess { kReadOnly, kReadWrite };

class Env {
 public:
  virtual ~Env() = default;

  // The real operating system. Never null; lives for the whole program.
  static Env* Default();

  // --- Files -------------------------------------------------------------
  // Opens an existing file. Sharing is always "deny none".
  virtual uint16_t OpenFile(std::string_view dos_path, OpenAccess access,
                            std::unique_ptr<File>* file) = 0;
  // Creates a file (or empties an existing one) and opens it read/write. A
  // new name is stored as DOS would store it (upper case) unless a
  // case-insensitive match exists, which is then replaced. An existing name
  // that is not a regular file is refused (kDosAccessDenied), never followed.
  virtual uint16_t CreateFile(std::string_view dos_path, std::unique_ptr<File>* file) = 0;
  // Creates a file whose name is not taken yet (DOS "create new file") and
  // opens it read/write; kDosFileExists when the name or a case-insensitive
  // match exists. Never empties a file that another process has just made.
  // This default checks first and then creates; an Env whose files other
  // processes share overrides it with one atomic step.
  virtual uint16_t CreateNewFile(std::string_view dos_path, std::unique_ptr<File>* file) {
    uint8_t attributes = 0;
    uint16_t status = FileAttributes(dos_path, &attributes);
    if (status == kDosOk) return kDosFileExists;
    if (status != kDosFileNotFound) return status;
    return CreateFile(dos_path, file);
  }
  virtual uint16_t DeleteFile(std::string_view dos_path) = 0;
  // Gives the regular file `from` the name `to` in one step, replacing a
  // regular file of that name: a reader of `to` sees either the old file or
  // the new one whole. `to` keeps the name DOS stores (a case-insensitive
  // match is replaced under its own name, a new name is upper case). A
  // symbolic link, directory or other non-regular file at either name is
  // refused (kDosAccessDenied) and left as it is, never followed.
  virtual uint16_t RenameFile(std::string_view from, std::string_view to) = 0;
  // Whether a directory entry of this name exists at all, whatever it is: a
  // symbolic link counts as itself, also when it leads nowhere or in a loop.
  // kDosOk when it exists, kDosFileNotFound when the directory holds no such
  // name, kDosPathNotFound when a directory on the way is missing, other
  // codes when the file system cannot tell.
  virtual uint16_t NameExists(std::string_view dos_path) = 0;
  // Creates a directory (DOS MKDIR); its parent must exist. A name that
  // exists already is refused (kDosAccessDenied). An Env without directories
  // of its own refuses every call.
  virtual uint16_t CreateDirectory(std::string_view /*dos_path*/) { return kDosAccessDenied; }
  // DOS attributes of a file or directory (kAttrDirectory for a directory).
  virtual uint16_t FileAttributes(std::string_view dos_path, uint8_t* attributes) = 0;
  // The host path a DOS path resolves to now (for messages and tools).
  virtual uint16_t HostPath(std::string_view dos_path, std::string* host_path) = 0;

  // --- Environment -------------------------------------------------------
  virtual std::optional<std::string> GetVariable(std::string_view name) = 0;
  // Sets a variable of this process (DOSDRIVE_X for a tool that lays out its
  // own drives); false when it cannot. An Env without an environment of its
  // own refuses.
  virtual bool SetVariable(std::string_view /*name*/, std::string_view /*value*/) { return false; }
  // The current directory as a host path; empty when it cannot be told.
  virtual std::string WorkingDirectory() { return std::string(); }
  // The full path of the running program as a DOS-style text (backslashes,
  // rooted at "\"), so that the DOS path helpers can take it apart.
  virtual std::string ProgramPath() = 0;

  // --- Clock -------------------------------------------------------------
  // Milliseconds of a monotonic clock.
  virtual uint64_t MonotonicMillis() = 0;
  // The BIOS tick counter: 55 ms ticks of the monotonic clock.
  virtual uint32_t TickCount() = 0;
  // Sleeps; never a busy loop. A stop signal that arrives meanwhile ends
  // the sleep early (stop_signals.h).
  virtual void SleepMillis(uint32_t milliseconds) = 0;
  // Local date and time of the system clock.
  virtual LocalDateTime Now() = 0;
};

// The Env that the suite uses; Env::Default() unless a test installed another.
// The engine, the host database, the start-up and the tools reach it here,
// so that a test's fault or memory Env, installed once, is under all of
// them; a program's run is handed it in its context (program_context.h) and
// names it nowhere else.
Env* CurrentEnv();
// Installs `env` for the rest of the run (tests only); null puts back the default.
void SetCurrentEnv(Env* env);

}  // namespace platform
