#include "tallyrep/report_files.h"

#include <string>

namespace tallyrep {

uint16_t ReportFile::Create(platform::Env& env, std::string_view name) {
  offset_ = 0;
  return env.CreateFile(name, &file_);
}

void ReportFile::Write(std::string_view bytes) {
  if (!file_) return;
  std::size_t done = 0;
  file_->WriteAt(offset_, bytes.data(), bytes.size(), &done);
  offset_ += done;
}

void ReportFile::Close() {
  if (!file_) return;
  file_->Close();
  file_.reset();
}

CreateResult ReportFiles::Create(platform::Env& env) {
  if (bulletin_.Create(env, kBulletinName) != platform::kDosOk)
    return CreateResult::kBulletinFailed;
  if (text_.Create(env, kTextReportName) != platform::kDosOk) {
    bulletin_.Close();
    return CreateResult::kTextFailed;
  }
  return CreateResult::kCreated;
}

void ReportFiles::WriteLine(std::string_view code, std::string_view line) {
  std::string bytes;
  bytes.reserve(code.size() + line.size() + 2);
  bytes.append(code).append(line).append("\r\n");
  bulletin_.Write(bytes);
  text_.Write(std::string_view(bytes).substr(code.size()));
}

void ReportFiles::Close() {
  text_.Close();
  bulletin_.Close();
}

}  // namespace tallyrep
