// The size of a file on disk.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/env.h"

namespace common {

struct FileSize {
  uint16_t dos_error = platform::kDosOk;  // why the file could not be measured
  uint64_t bytes = 0;                     // valid when ok()
  bool ok() const { return dos_error == platform::kDosOk; }
  // The size does not fit the host's 32-bit signed size field.
  bool TooLargeForRecord() const { return bytes > 0x7FFFFFFF; }
};

// Opens the file read-only (only the first 80 characters of the path are
// used), takes its length and closes it. A file that cannot be opened or
// measured (locked, unreadable medium) answers with its DOS error instead of
// ending the program; the caller decides what to report.
FileSize FileSizeOf(platform::Env& env, std::string_view path);
inline FileSize FileSizeOf(std::string_view path) {
  return FileSizeOf(*platform::CurrentEnv(), path);
}

}  // namespace common
