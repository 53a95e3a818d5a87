// TALLYREP.BBS and TALLYREP.TXT in the current directory, written through
// the suite's Env: code page 437 bytes, lines ending in CR LF, the colour
// code of each line in the bulletin only. A write that does not reach the
// file whole (a write error, a full disk) or a failed close is reported as
// the failure of that file, as a failed creation is.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/env.h"

namespace tallyrep {

inline constexpr std::string_view kBulletinName = "TALLYREP.BBS";
inline constexpr std::string_view kTextReportName = "TALLYREP.TXT";

// One report file written from the start, line by line.
class ReportFile {
 public:
  uint16_t Create(platform::Env& env, std::string_view name);
  // False when not all of `bytes` reached the file.
  bool Write(std::string_view bytes);
  // False when the close failed.
  bool Close();
  bool is_open() const { return file_ != nullptr; }

 private:
  std::unique_ptr<platform::File> file_;
  uint64_t offset_ = 0;
};

// Which file failed, if one did.
enum class FilesOutcome { kOk, kBulletinFailed, kTextFailed };

class ReportFiles {
 public:
  // Creates the bulletin, then the text report (an existing file is
  // replaced). When the text report fails the empty bulletin stays behind.
  FilesOutcome Create(platform::Env& env);
  // Writes `code` and `line` to the bulletin, then `line` to the text report;
  // stops at the first file that fails.
  FilesOutcome WriteLine(std::string_view code, std::string_view line);
  // Closes the text report, then the bulletin.
  FilesOutcome Close();
  bool is_open() const { return text_.is_open(); }

 private:
  ReportFile bulletin_;
  ReportFile text_;
};

}  // namespace tallyrep
