// TALLYREP.BBS and TALLYREP.TXT in the current directory, written through
// the suite's Env: code page 437 bytes, lines ending in CR LF, the colour
// code of each line in the bulletin only. Both are written under temporary
// names and put in place of the previous reports only when both are
// complete (staged_file.h). A write that does not reach the file whole (a
// write error, a full disk), a failed close or a failed rename is reported
// as the failure of that file, as a failed creation is, and leaves both
// previous reports as they were.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "common/frame/staged_file.h"
#include "platform/env.h"

namespace tallyrep {

inline constexpr std::string_view kBulletinName = "TALLYREP.BBS";
inline constexpr std::string_view kTextReportName = "TALLYREP.TXT";

// Which file failed, if one did.
enum class FilesOutcome { kOk, kBulletinFailed, kTextFailed };

class ReportFiles {
 public:
  // Creates the bulletin, then the text report, under their temporary
  // names. When the text report fails the bulletin is abandoned.
  FilesOutcome Create(platform::Env& env);
  // Writes `code` and `line` to the bulletin, then `line` to the text report;
  // stops at the first file that fails.
  FilesOutcome WriteLine(std::string_view code, std::string_view line);
  // Closes the text report, then the bulletin, and when both are whole
  // puts the text report, then the bulletin, in place of the old ones.
  FilesOutcome Close();
  bool is_open() const { return text_.is_open(); }

 private:
  common::StagedFile bulletin_;
  common::StagedFile text_;
};

}  // namespace tallyrep
