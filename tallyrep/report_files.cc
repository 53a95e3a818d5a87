#include "tallyrep/report_files.h"

#include <string>

namespace tallyrep {

uint16_t ReportFile::Create(platform::Env& env, std::string_view name) {
  offset_ = 0;
  return env.CreateFile(name, &file_);
}

bool ReportFile::Write(std::string_view bytes) {
  if (!file_) return false;
  std::size_t done = 0;
  uint16_t status = file_->WriteAt(offset_, bytes.data(), bytes.size(), &done);
  offset_ += done;
  return status == platform::kDosOk && done == bytes.size();
}

bool ReportFile::Close() {
  if (!file_) return true;
  uint16_t status = file_->Close();
  file_.reset();
  return status == platform::kDosOk;
}

FilesOutcome ReportFiles::Create(platform::Env& env) {
  if (bulletin_.Create(env, kBulletinName) != platform::kDosOk) {
    return FilesOutcome::kBulletinFailed;
  }
  if (text_.Create(env, kTextReportName) != platform::kDosOk) {
    bulletin_.Close();
    return FilesOutcome::kTextFailed;
  }
  return FilesOutcome::kOk;
}

FilesOutcome ReportFiles::WriteLine(std::string_view code, std::string_view line) {
  std::string bytes;
  bytes.reserve(code.size() + line.size() + 2);
  bytes.append(code).append(line).append("\r\n");
  if (!bulletin_.Write(bytes)) return FilesOutcome::kBulletinFailed;
  if (!text_.Write(std::string_view(bytes).substr(code.size()))) return FilesOutcome::kTextFailed;
  return FilesOutcome::kOk;
}

FilesOutcome ReportFiles::Close() {
  bool text_closed = text_.Close();
  bool bulletin_closed = bulletin_.Close();
  if (!text_closed) return FilesOutcome::kTextFailed;
  return bulletin_closed ? FilesOutcome::kOk : FilesOutcome::kBulletinFailed;
}

}  // namespace tallyrep
