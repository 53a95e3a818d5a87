/*
 * Writes a file under a temporary name and renames it over the target. The calls go Create, Write
 * as often as needed, Finish, Publish: Write and Finish need an open file, Publish a closed one.
 * staged_ tells Abandon whether there is a file to delete, and the list of live files lets the
 * exit handler abandon what is left.
 */
#include "common/frame/staged_file.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/frame/host_config.h"

namespace common {
namespace {

// The files not yet published or abandoned, for the exit path.
std::vector<StagedFile*>& LiveFiles() {
  // Allocated and never freed, so that the list still exists when the exit handler or a late
  // destructor uses it.
  static auto* files = new std::vector<StagedFile*>;
  return *files;
}

void AbandonAtExit() {
  // Abandon takes the file out of the list.
  while (!LiveFiles().empty()) LiveFiles().back()->Abandon();
}

void Track(StagedFile* file) {
  static const bool registered = [] {
    std::atexit(AbandonAtExit);
    return true;
  }();
  (void)registered;
  if (std::find(LiveFiles().begin(), LiveFiles().end(), file) == LiveFiles().end()) {
    LiveFiles().push_back(file);
  }
}

void Untrack(StagedFile* file) {
  auto& files = LiveFiles();
  files.erase(std::remove(files.begin(), files.end(), file), files.end());
}

}  // namespace

std::string StagedNameFor(std::string_view target, int node) {
  return std::string(target) + ".$" + std::to_string(node);
}

StagedFile::~StagedFile() { Abandon(); }

uint16_t StagedFile::Create(platform::Env& env, std::string_view target) {
  // Drops an earlier unpublished file while env_ and temporary_ still name it.
  Abandon();
  env_ = &env;
  target_ = std::string(target);
  temporary_ = StagedNameFor(target, NodeId());
  offset_ = 0;
  failed_ = false;
  uint16_t status = env.CreateFile(temporary_, &file_);
  if (status != platform::kDosOk) return status;
  staged_ = true;
  Track(this);
  return platform::kDosOk;
}

bool StagedFile::Write(std::string_view bytes) {
  if (!file_ || failed_) return false;
  std::size_t done = 0;
  uint16_t status = file_->WriteAt(offset_, bytes.data(), bytes.size(), &done);
  offset_ += done;
  if (status != platform::kDosOk || done != bytes.size()) failed_ = true;
  return !failed_;
}

bool StagedFile::Finish() {
  if (!file_) return false;
  // A network file system may report a full disk only here.
  bool ok = !failed_ && file_->Sync() == platform::kDosOk;
  // Close stands before ok so that it runs even when a write or the sync failed.
  ok = file_->Close() == platform::kDosOk && ok;
  file_.reset();
  if (!ok) Abandon();
  return ok;
}

bool StagedFile::Publish() {
  // An open file means that Finish has not run; after a failed Finish staged_ is already false.
  if (!staged_ || file_ || env_ == nullptr) return false;
  if (env_->RenameFile(temporary_, target_) != platform::kDosOk) {
    Abandon();
    return false;
  }
  // From here the destructor's Abandon finds nothing to delete.
  staged_ = false;
  Untrack(this);
  return true;
}

void StagedFile::Abandon() {
  if (file_) {
    file_->Close();
    file_.reset();
  }
  if (staged_ && env_ != nullptr) env_->DeleteFile(temporary_);
  staged_ = false;
  Untrack(this);
}

}  // namespace common
