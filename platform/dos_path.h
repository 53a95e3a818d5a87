// Turning a DOS path text into a host path.
//
// Programs keep DOS paths ("C:\WC40\MAKEWILD.DAT", "FILES\A.ZIP") and only
// this resolver turns them into Linux paths, at the moment a file is opened,
// tested or created. The rules:
//
// - "X:" at the start names drive X (either case). Its root is the host
//   directory in the environment variable DOSDRIVE_X (X upper case). A drive
//   without a mapping, or with an empty one, cannot be reached: code 3. There
//   is one current directory per process, not per drive, so "X:NAME" is
//   taken from the drive's root like "X:\NAME".
// - Without a drive, a leading "\" (or "/") starts at the root of the host
//   file system; anything else is relative to the current directory.
// - "\" and "/" both separate components, so texts that mix host and DOS
//   parts ("/srv/bbs\MAKEWILD.DAT", built from WCHOME=/srv/bbs) work. A path
//   with "/" and no drive letter needs no mapping. Empty components are
//   skipped.
// - Each component (code page 437) is first taken exactly as written; when
//   no such name exists, the directory's entries are compared by their code
//   page 437 form (a UTF-8 name by its characters, any other by its bytes)
//   without regard to DOS letter case ("ä" matches "Ä"), and the first
//   match in directory order is taken. "." and
//   ".." are passed through to the host unchanged.
// - A missing directory on the way is "path not found" (3); a missing last
//   component is "file not found" (2), or, when resolving for creation, the
//   name as DOS would store it: ASCII letters upper case. A path that ends
//   in a separator names a directory, which must exist (3).
// - The empty text is "file not found" (2); a text containing a NUL byte,
//   which no DOS name can hold, is "path not found" (3).
//
// The drive roots themselves are host paths and are used as they are.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class PathTarget {
  kExisting,  // the last component must exist
  kMayBeNew,  // the last component may be missing (creating a file)
};

// The host directory of drive `letter` (upper case), if it is mapped.
using DriveRoots = std::function<std::optional<std::string>(char letter)>;

// What the resolver's own look at the last component showed, so that a
// caller need not ask the file system again: a regular file or a directory
// that is itself no symbolic link. kUnknown when the component is a link, a
// new name or found by a scan of its directory.
enum class ResolvedKind { kUnknown, kRegularFile, kDirectory };

// Resolves `dos_path` against the file system as it is now. On success
// `*host_path` is the host path (relative when the DOS path was relative)
// and `*kind`, when given, what the last component is. Returns a DOS error
// code.
uint16_t ResolveDosPath(std::string_view dos_path, PathTarget target, const DriveRoots& drives,
                        std::string* host_path, ResolvedKind* kind = nullptr);

// The drive mapping of the environment: DOSDRIVE_X.
std::optional<std::string> DriveRootFromEnvironment(char letter);

// What Linux answers now for `dos_path`, for the line a program adds on
// standard error after failing to open it: "drive C: is not mapped (set
// DOSDRIVE_C)", or the host path tried and the system's reason
// ("/srv/bbs/c/WC40/MAKEWILD.DAT: Permission denied"). A path that does
// not resolve names the first host directory or file on the way that is
// missing. `writable`: the open was for reading and writing.
std::string ExplainOpenFailure(std::string_view dos_path, bool writable,
                               const DriveRoots& drives = DriveRootFromEnvironment);

}  // namespace platform
