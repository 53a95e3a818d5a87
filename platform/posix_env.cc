// Env::Default(): the real operating system.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/env.h"
#include "platform/posix_file.h"
#include "platform/stop_signals.h"

namespace platform {
namespace {

// The seconds are widened to 64 bits before the multiplication, since the product soon outgrows 32
// bits: 2 s and 5,000,000 ns become 2,005,000,000.
uint64_t NanosOf(const timespec& t) {
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// The path methods first turn DOS names into host paths through Resolve and pass its errors on
// unchanged; those that go on to a system call map errno to a DOS code. The object has no fields
// of its own.
class PosixEnv final : public Env {
 public:
  uint16_t OpenFile(std::string_view dos_path, OpenAccess access,
                    std::unique_ptr<File>* file) override {
    // Emptied first, so that a caller never finds an older file behind an error status; a file it
    // held is let go before the name is looked up.
    file->reset();
    std::string host;
    ResolvedKind kind;
    uint16_t status = Resolve(dos_path, PathTarget::kExisting, &host, &kind);
    if (status != kDosOk) return status;
    // The kind that the resolver just saw spares OpenHostFile a second look. A symbolic link comes
    // back as another kind, so it is still checked by what it leads to.
    return OpenHostFile(host, access, dos_path, file, kind == ResolvedKind::kRegularFile);
  }

  uint16_t CreateFile(std::string_view dos_path, std::unique_ptr<File>* file) override {
    file->reset();
    std::string host;
    uint16_t status = Resolve(dos_path, PathTarget::kMayBeNew, &host);
    if (status != kDosOk) return status;
    return CreateHostFile(host, dos_path, file);
  }

  uint16_t CreateNewFile(std::string_view dos_path, std::unique_ptr<File>* file) override {
    file->reset();
    std::string host;
    uint16_t status = Resolve(dos_path, PathTarget::kMayBeNew, &host);
    if (status != kDosOk) return status;
    return CreateHostFile(host, dos_path, file, /*exclusive=*/true);
  }

  uint16_t DeleteFile(std::string_view dos_path) override {
    std::string host;
    uint16_t status = Resolve(dos_path, PathTarget::kExisting, &host);
    if (status != kDosOk) return status;
    if (unlink(host.c_str()) != 0) return DosErrorFromErrno(errno, ErrnoSite::kOther);
    return kDosOk;
  }

  uint16_t RenameFile(std::string_view from, std::string_view to) override {
    std::string from_host;
    std::string to_host;
    uint16_t status = Resolve(from, PathTarget::kExisting, &from_host);
    if (status == kDosOk) status = Resolve(to, PathTarget::kMayBeNew, &to_host);
    if (status != kDosOk) return status;
    struct stat info;
    // Only regular files are renamed. lstat is used so that a symbolic link counts as a link and
    // is refused rather than judged by its target.
    if (lstat(from_host.c_str(), &info) != 0) return DosErrorFromErrno(errno, ErrnoSite::kOther);
    if (!S_ISREG(info.st_mode)) return kDosAccessDenied;
    // A target name that is free passes through ENOENT; an existing regular file passes too and is
    // replaced by the rename. Other lstat failures end here.
    if (lstat(to_host.c_str(), &info) == 0) {
      if (!S_ISREG(info.st_mode)) return kDosAccessDenied;
    } else if (errno != ENOENT) {
      return DosErrorFromErrno(errno, ErrnoSite::kOther);
    }
    // rename never follows a symbolic link at either name.
    if (rename(from_host.c_str(), to_host.c_str()) != 0) {
      return DosErrorFromErrno(errno, ErrnoSite::kOther);
    }
    return kDosOk;
  }

  // The resolver takes the last component with lstat, so a name that is a
  // symbolic link is found as itself.
  uint16_t NameExists(std::string_view dos_path) override {
    std::string host;
    return Resolve(dos_path, PathTarget::kExisting, &host);
  }

  uint16_t CreateDirectory(std::string_view dos_path) override {
    std::string host;
    uint16_t status = Resolve(dos_path, PathTarget::kMayBeNew, &host);
    if (status != kDosOk) return status;
    // A host path names a new directory as written; only DOS names are
    // stored in upper case.
    struct stat info;
    std::size_t slash = host.find_last_of('/');
    std::size_t given = dos_path.find_last_of("/\\");
    // The spelling is restored only for a name that does not exist yet and was given with a slash.
    // If the resolver answered /srv/NEW for /srv/New, the part up to the slash is kept and New is
    // put back. A path that ends in a separator keeps the resolver's answer.
    if (lstat(host.c_str(), &info) != 0 && dos_path.find('/') != std::string_view::npos &&
        given != std::string_view::npos && given + 1 < dos_path.size()) {
      host = (slash == std::string::npos ? std::string() : host.substr(0, slash + 1)) +
             std::string(dos_path.substr(given + 1));
    }
    if (mkdir(host.c_str(), 0777) != 0) {
      if (errno == EEXIST) return kDosAccessDenied;
      return DosErrorFromErrno(errno, ErrnoSite::kOther);
    }
    return kDosOk;
  }

  uint16_t FileAttributes(std::string_view dos_path, uint8_t* attributes) override {
    *attributes = 0;
    std::string host;
    ResolvedKind kind;
    uint16_t status = Resolve(dos_path, PathTarget::kExisting, &host, &kind);
    if (status != kDosOk) return status;
    if (kind == ResolvedKind::kUnknown) {  // a link: what it leads to counts
      struct stat info;
      if (stat(host.c_str(), &info) != 0) return DosErrorFromErrno(errno, ErrnoSite::kOther);
      if (S_ISDIR(info.st_mode)) kind = ResolvedKind::kDirectory;
      if (S_ISREG(info.st_mode)) kind = ResolvedKind::kRegularFile;
    }
    uint8_t bits = 0;
    if (kind == ResolvedKind::kDirectory) bits |= kAttrDirectory;
    if (kind == ResolvedKind::kRegularFile) bits |= kAttrArchive;
    // access follows links and asks about the real user; any failure counts as read-only, not as
    // an error of this call.
    if (access(host.c_str(), W_OK) != 0) bits |= kAttrReadOnly;
    *attributes = bits;
    return kDosOk;
  }

  uint16_t HostPath(std::string_view dos_path, std::string* host_path) override {
    return Resolve(dos_path, PathTarget::kMayBeNew, host_path);
  }

  std::optional<std::string> GetVariable(std::string_view name) override {
    // getenv stops at the first NUL, so a name made of A, NUL and B would answer with the value of
    // A.
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  bool SetVariable(std::string_view name, std::string_view value) override {
    // The length 2 is needed: without it the set would end before its NUL and hold only the equals
    // sign.
    if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos ||
        value.find('\0') != std::string_view::npos) {
      return false;
    }
    return setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
  }

  std::string WorkingDirectory() override {
    std::string path(4096, '\0');
    if (getcwd(path.data(), path.size()) == nullptr) return std::string();
    path.resize(std::char_traits<char>::length(path.c_str()));
    return path;
  }

  std::string ProgramPath() override {
    std::string path(4096, '\0');
    for (;;) {
      ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
      if (n < 0) return std::string();
      // readlink adds no NUL and does not tell when it cuts, so only a count below the buffer size
      // proves a whole path. A count of exactly 4096 leads to another try with 8192.
      if (static_cast<std::size_t>(n) < path.size()) {
        path.resize(static_cast<std::size_t>(n));
        break;
      }
      path.resize(path.size() * 2);  // possibly cut: try again with more room
    }
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    return path;
  }

  uint64_t MonotonicMillis() override {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return NanosOf(now) / 1000000u;
  }

  // The BIOS counter runs from midnight and wraps there; a count of the
  // monotonic clock never jumps, which is what every waiting caller needs.
  uint32_t TickCount() override { return static_cast<uint32_t>(MonotonicMillis() / 55u); }

  void SleepMillis(uint32_t milliseconds) override {
    timespec wait;
    wait.tv_sec = static_cast<time_t>(milliseconds / 1000u);
    // tv_nsec must stay below one second, so the time is split: 1500 ms is 1 s and 500,000,000 ns.
    wait.tv_nsec = static_cast<long>(milliseconds % 1000u) * 1000000L;
    timespec left;
    // A signal cuts the sleep short; it goes on unless the signal asked the
    // program to stop.
    while (nanosleep(&wait, &left) != 0 && errno == EINTR && !StopRequested()) wait = left;
  }

  LocalDateTime Now() override {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    time_t seconds = now.tv_sec;
    tm local;
    LocalDateTime result;
    if (localtime_r(&seconds, &local) == nullptr) return result;
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.day = local.tm_mday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    // A leap second shows as 59, since DOS has no 60th second.
    result.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    // Ten million nanoseconds make a hundredth, so 570,000,000 gives 57 and the result stays
    // within 0 to 99.
    result.hundredths = static_cast<int>(now.tv_nsec / 10000000L);
    result.weekday = local.tm_wday;
    return result;
  }

 private:
  static uint16_t Resolve(std::string_view dos_path, PathTarget target, std::string* host,
                          ResolvedKind* kind = nullptr) {
    return ResolveDosPath(dos_path, target, DriveRootFromEnvironment, host, kind);
  }
};

// Null means that no other Env is installed and CurrentEnv falls back to the default one. The
// pointer is not owned.
std::atomic<Env*> installed_env{nullptr};

}  // namespace

Env* Env::Default() {
  // Never destroyed: files may still be closed by static destructors.
  static Env* const env = new PosixEnv;
  return env;
}

Env* CurrentEnv() {
  Env* env = installed_env.load(std::memory_order_acquire);
  return env != nullptr ? env : Env::Default();
}

// The release store pairs with the acquire load in CurrentEnv: a thread that gets the new pointer
// also sees the Env as built before this call. The Env must stay alive while it is in use; null
// brings the default back.
void SetCurrentEnv(Env* env) { installed_env.store(env, std::memory_order_release); }

}  // namespace platform
