/*
 * Writes the same report lines to two staged files, the bulletin with colour codes and the text
 * report without. Create comes first, then WriteLine for each line, and Close decides whether the
 * new files take their final names.
 */
#include "tallyrep/report_files.h"

#include <string>

namespace tallyrep {

FilesOutcome ReportFiles::Create(platform::Env& env) {
  if (bulletin_.Create(env, kBulletinName) != platform::kDosOk) {
    return FilesOutcome::kBulletinFailed;
  }
  if (text_.Create(env, kTextReportName) != platform::kDosOk) {
    bulletin_.Abandon();
    return FilesOutcome::kTextFailed;
  }
  return FilesOutcome::kOk;
}

FilesOutcome ReportFiles::WriteLine(std::string_view code, std::string_view line) {
  std::string bytes;
  bytes.reserve(code.size() + line.size() + 2);
  bytes.append(code).append(line).append("\r\n");
  if (!bulletin_.Write(bytes)) return FilesOutcome::kBulletinFailed;
  // Skipping the code's length leaves the line and its CR LF, so one buffer serves both files.
  if (!text_.Write(std::string_view(bytes).substr(code.size()))) return FilesOutcome::kTextFailed;
  return FilesOutcome::kOk;
}

// Both files are finished before either is published, so a failure in finishing one keeps both
// from being published. When both fail to finish, the text report is the one named.
FilesOutcome ReportFiles::Close() {
  bool text_whole = text_.Finish();
  bool bulletin_whole = bulletin_.Finish();
  FilesOutcome outcome = FilesOutcome::kOk;
  if (!text_whole) {
    outcome = FilesOutcome::kTextFailed;
  } else if (!bulletin_whole) {
    outcome = FilesOutcome::kBulletinFailed;
  } else if (!text_.Publish()) {
    outcome = FilesOutcome::kTextFailed;
  } else if (!bulletin_.Publish()) {
    outcome = FilesOutcome::kBulletinFailed;
  }
  // What was not published goes (nothing when both were).
  text_.Abandon();
  bulletin_.Abandon();
  return outcome;
}

}  // namespace tallyrep
