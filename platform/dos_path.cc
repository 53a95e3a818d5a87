/*
 * Finds the host file that a DOS path means by looking at the directories as they are now.
 * ResolveDosPath picks a starting directory, tries the path as written with one lstat, and if that
 * fails walks it component by component, scanning a directory where the exact name is missing.
 * ExplainOpenFailure runs the resolver again after a failed open and, if that fails too, walks the
 * path itself to name the place that stopped it. Nothing is cached between calls, so an answer can
 * be outdated as soon as another process changes the directory.
 */
#include "platform/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos_error.h"
#include "platform/env.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The DOS name `component` and the code page 437 form of a Linux name are
// the same name under DOS upper-casing.
bool SameDosName(std::string_view component, std::string_view entry_name) {
  std::string entry = FileNameToCp437(entry_name);
  // Lengths are compared after the conversion, since a UTF-8 name can have more bytes than its
  // code page 437 form.
  if (component.size() != entry.size()) return false;
  for (std::size_t i = 0; i < component.size(); ++i) {
    if (Cp437Upcase(static_cast<uint8_t>(component[i])) !=
        Cp437Upcase(static_cast<uint8_t>(entry[i]))) {
      return false;
    }
  }
  return true;
}

// An empty directory stands for the current one and gets no slash: "" and "A" give "A", while "/"
// and "A" give "/A".
std::string Join(const std::string& directory, std::string_view name) {
  std::string joined = directory;
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

// The index runs one past the end so that the last component is closed like the others: "\A\\B"
// gives "A" and "B". The views point into the caller's text, which must outlive them.
std::vector<std::string_view> SplitComponents(std::string_view rest) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || IsSeparator(rest[i])) {
      if (i > start) components.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  return components;
}

// Looks in `directory` for an entry that is `name` as DOS sees it: by its
// code page 437 form (a UTF-8 name or a raw-byte name), without regard to
// DOS letter case.
// Answers kDosOk with `*match` set or empty, or the error that prevents
// reading the directory (a directory that is missing is "path not found").
uint16_t FindIgnoringCase(const std::string& directory, std::string_view name, std::string* match) {
  match->clear();
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) {
    int error = errno;
    if (error == ENOENT || error == ENOTDIR) return kDosPathNotFound;
    return DosErrorFromErrno(error, ErrnoSite::kOther);
  }
  while (const dirent* entry = readdir(dir)) {
    std::string_view entry_name(entry->d_name);
    if (entry_name == "." || entry_name == "..") continue;
    if (SameDosName(name, entry_name)) {
      *match = std::string(entry_name);
      break;
    }
  }
  closedir(dir);
  return kDosOk;
}

// Expects the result of lstat; with stat a link would pass for the file it leads to.
ResolvedKind KindOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return ResolvedKind::kRegularFile;
  if (S_ISDIR(info.st_mode)) return ResolvedKind::kDirectory;
  return ResolvedKind::kUnknown;  // a link, or what the callers refuse
}

}  // namespace

std::optional<std::string> DriveRootFromEnvironment(char letter) {
  std::string name = "DOSDRIVE_";
  name += AsciiUpper(letter);
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// `*host_path` is written only on success, while `*kind` is reset to kUnknown even when the call
// fails.
uint16_t ResolveDosPath(std::string_view dos_path, PathTarget target, const DriveRoots& drives,
                        std::string* host_path, ResolvedKind* kind) {
  ResolvedKind ignored;
  if (kind == nullptr) kind = &ignored;
  *kind = ResolvedKind::kUnknown;
  if (dos_path.empty()) return kDosFileNotFound;
  // The system calls take C strings and would stop at the NUL, looking up a shorter path than the
  // one given.
  if (dos_path.find('\0') != std::string_view::npos) return kDosPathNotFound;

  std::string current;
  std::string_view rest = dos_path;
  char first = AsciiUpper(rest[0]);
  if (rest.size() >= 2 && first >= 'A' && first <= 'Z' && rest[1] == ':') {
    std::optional<std::string> root = drives ? drives(first) : std::nullopt;
    if (!root || root->empty()) return kDosPathNotFound;
    current = *root;
    // Any separator after the colon is dropped by the split, so with C: at /srv/c both "C:A" and
    // "C:\A" become /srv/c/A.
    rest.remove_prefix(2);
  } else if (IsSeparator(rest[0])) {
    current = "/";
  }

  // A bare "C:" leaves nothing here and counts as naming the drive's root directory.
  bool names_directory = IsSeparator(rest.empty() ? '\\' : rest.back());
  std::vector<std::string_view> components = SplitComponents(rest);
  if (components.empty()) {
    struct stat info;
    std::string directory = current.empty() ? "." : current;
    if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return kDosPathNotFound;
    *host_path = directory;
    return kDosOk;
  }

  // The usual case, a path whose every component exists as written, takes
  // one lstat for the whole path instead of one per component; it gives the
  // same host path as the walk below, which takes each exact match first.
  if (std::none_of(components.begin(), components.end(),
                   [](std::string_view c) { return c == "." || c == ".."; })) {
    std::string exact = current;
    for (std::string_view component : components) exact = Join(exact, component);
    struct stat info;
    // A failure here decides nothing: the walk below finds out which component is missing and
    // whether another letter case exists.
    if (lstat(exact.c_str(), &info) == 0) {
      // stat follows a link, so "LINK\" is accepted when the link leads to a directory.
      if (names_directory && (stat(exact.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) {
        return kDosPathNotFound;
      }
      if (!names_directory) *kind = KindOf(info);
      *host_path = std::move(exact);
      return kDosOk;
    }
  }

  ResolvedKind last_kind = ResolvedKind::kUnknown;
  for (std::size_t i = 0; i < components.size(); ++i) {
    std::string_view component = components[i];
    // A path ending in a separator has no `last` component, so a missing "NEW\" is "path not
    // found" even when resolving for creation.
    bool last = i + 1 == components.size() && !names_directory;
    last_kind = ResolvedKind::kUnknown;
    if (component == "." || component == "..") {
      current = Join(current, component);
      continue;
    }
    std::string exact = Join(current, component);
    struct stat info;
    // lstat also finds a link that leads nowhere, so such a name counts as taken and not as new.
    if (lstat(exact.c_str(), &info) == 0) {
      if (last) last_kind = KindOf(info);
      current = std::move(exact);
      continue;
    }
    int error = errno;
    // Only ENOENT can mean a difference in letter case and is worth a scan. ENOTDIR means that an
    // earlier component is a file, as in "A.TXT\B".
    if (error != ENOENT) {
      if (error == ENOTDIR) return kDosPathNotFound;
      return DosErrorFromErrno(error, ErrnoSite::kOther);
    }
    std::string match;
    if (uint16_t status = FindIgnoringCase(current, component, &match); status != kDosOk) {
      return status;
    }
    if (!match.empty()) {
      // The walk goes on with the spelling on disk: "readme.txt" continues as "Readme.TXT" if that
      // is the entry found.
      current = Join(current, match);
      continue;
    }
    // Tested before `target`, because creation may add a last name but not a directory on the way.
    if (!last) return kDosPathNotFound;
    if (target == PathTarget::kExisting) return kDosFileNotFound;
    std::string stored(component);
    // Bytes outside a to z keep their value: "new.txt" is stored as "NEW.TXT", an accented letter
    // as it was given.
    for (char& c : stored) c = AsciiUpper(c);
    current = Join(current, stored);
  }

  if (names_directory) {
    struct stat info;
    if (stat(current.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return kDosPathNotFound;
  }
  *kind = last_kind;
  *host_path = std::move(current);
  return kDosOk;
}

// The drive prefix is taken apart as in ResolveDosPath, so that an unmapped drive gets its own
// message and the walk at the end starts from the same directory.
std::string ExplainOpenFailure(std::string_view dos_path, bool writable, const DriveRoots& drives) {
  std::string_view rest = dos_path;
  std::string current;
  char first = rest.empty() ? '\0' : AsciiUpper(rest[0]);
  if (rest.size() >= 2 && first >= 'A' && first <= 'Z' && rest[1] == ':') {
    std::optional<std::string> root = drives ? drives(first) : std::nullopt;
    if (!root || root->empty()) {
      std::string drive(1, first);
      return "drive " + drive + ": is not mapped (set DOSDRIVE_" + drive + ")";
    }
    current = *root;
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    current = "/";
  }
  std::string host;
  if (ResolveDosPath(dos_path, PathTarget::kExisting, drives, &host) == kDosOk) {
    struct stat info;
    if (stat(host.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      return host + ": not a regular file";
    }
    // The trial open neither creates nor empties anything, and O_NONBLOCK keeps it from waiting if
    // the name has become a pipe since the stat.
    int fd = open(host.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return host + ": " + std::strerror(errno);
    close(fd);
    // Whatever stopped the first attempt has gone by now.
    return host + ": opens now";
  }
  // Not resolved: the first place on the way that Linux refuses.
  std::vector<std::string_view> components = SplitComponents(rest);
  std::string tried = current.empty() ? "." : current;
  for (std::string_view component : components) {
    std::string exact = Join(current, component);
    std::string match;
    struct stat info;
    // errno is read before FindIgnoringCase, whose own system calls may change it.
    if (lstat(exact.c_str(), &info) != 0 && errno == ENOENT &&
        FindIgnoringCase(current, component, &match) == kDosOk && !match.empty()) {
      exact = Join(current, match);
    }
    // stat follows links, so a link that leads nowhere is reported here under its own name.
    if (stat(exact.c_str(), &info) != 0) return exact + ": " + std::strerror(errno);
    current = std::move(exact);
    tried = current;
  }
  // Reached when no component was refused, for example when the path is only a drive whose root is
  // not a directory.
  return tried + ": cannot be resolved";
}

}  // namespace platform
