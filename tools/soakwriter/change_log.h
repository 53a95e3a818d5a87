// The log of a soak writer: one line per step of every change, written
// straight to the file (no buffering in the process), so that a writer
// killed at any moment leaves every acknowledged change behind.
//
//   begin add NAME AREA        before the add is tried
//   done add NAME AREA REF     the add returned: the record is stored
//   begin del NAME AREA        before the deletion is tried
//   done del NAME AREA         the deletion returned: the record is gone
//
// A change whose "done" line is missing may or may not have happened.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"

namespace soakwriter {

class ChangeLog {
 public:
  // Creates (or empties) the log file.
  bool Create(const std::string& path);
  bool Append(const std::string& line);

 private:
  std::unique_ptr<platform::File> file_;
  uint64_t end_ = 0;
};

// What a log says about one name.
enum class Expected { kPresent, kAbsent, kEither };

struct LoggedName {
  int16_t area = 0;
  int32_t reference = 0;  // of the acknowledged add, 0 when none
  Expected expected = Expected::kEither;
};

// Reads a log; false when it cannot be read or a line is malformed (a last
// line cut short by a kill is ignored).
bool ReadChangeLog(const std::string& path, std::map<std::string, LoggedName>* names,
                   std::string* problem);

}  // namespace soakwriter
