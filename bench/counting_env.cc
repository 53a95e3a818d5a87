/*
 * Tallies file calls and sleeps, then forwards them to the real Env and hands back its status
 * unchanged. An open or create runs on the target first, and Wrap then replaces the handle it
 * produced with a CountingFile tied to the counters of that file's kind. Handles of the same kind
 * add to the same slot inside counts_, so the CountingEnv must outlive every file it has opened.
 * Reset assigns zeros in place, so handles still open go on counting into the same slots.
 */
#include "bench/counting_env.h"

#include <cctype>

namespace bench {
namespace {

class CountingFile : public platform::File {
 public:
  CountingFile(std::unique_ptr<platform::File> real, FileCounts* counts)
      : real_(std::move(real)), counts_(counts) {}

  uint16_t ReadAt(uint64_t offset, void* buffer, std::size_t count, std::size_t* done) override {
    ++counts_->reads;
    const uint16_t status = real_->ReadAt(offset, buffer, count, done);
    // The call is counted even if it fails, but bytes only on success, and as delivered: a request
    // for 512 bytes that yields 100 adds 100.
    if (status == platform::kDosOk) counts_->read_bytes += *done;
    return status;
  }
  uint16_t WriteAt(uint64_t offset, const void* buffer, std::size_t count,
                   std::size_t* done) override {
    ++counts_->writes;
    return real_->WriteAt(offset, buffer, count, done);
  }
  uint16_t Size(uint64_t* size) override {
    ++counts_->sizes;
    return real_->Size(size);
  }
  uint16_t Truncate(uint64_t size) override {
    ++counts_->truncations;
    return real_->Truncate(size);
  }
  uint16_t Sync() override {
    ++counts_->syncs;
    return real_->Sync();
  }
  uint16_t Lock(uint64_t offset, uint64_t length) override {
    ++counts_->lock_attempts;
    const uint16_t status = real_->Lock(offset, length);
    // Any status but kDosOk counts as a refusal, so attempts minus refusals is the number of locks
    // granted.
    if (status != platform::kDosOk) ++counts_->lock_refusals;
    return status;
  }
  uint16_t Unlock(uint64_t offset, uint64_t length) override {
    ++counts_->unlocks;
    return real_->Unlock(offset, length);
  }
  uint16_t Close() override { return real_->Close(); }
  const std::string& Name() const override { return real_->Name(); }

 private:
  std::unique_ptr<platform::File> real_;
  FileCounts* counts_;
};

}  // namespace

std::string_view FileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::kData:
      return "data";
    case FileKind::kIndex:
      return "index";
    case FileKind::kDialog:
      return "dialog";
    case FileKind::kKeywords:
      return "keywords";
    case FileKind::kOther:
      break;
  }
  return "other";
}

// Takes the text after the last dot, in either case. A dot in a directory name does no harm:
// "C:\X.DAT\README" yields "DAT\README", which matches nothing and gives kOther.
FileKind KindOfName(std::string_view dos_name) {
  const std::size_t dot = dos_name.rfind('.');
  if (dot == std::string_view::npos) return FileKind::kOther;
  std::string extension;
  for (char c : dos_name.substr(dot + 1)) {
    extension += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (extension == "DAT") return FileKind::kData;
  if (extension == "IX") return FileKind::kIndex;
  if (extension == "DIA") return FileKind::kDialog;
  if (extension == "QX") return FileKind::kKeywords;
  return FileKind::kOther;
}

uint16_t CountingEnv::Wrap(uint16_t status, std::unique_ptr<platform::File>* file) {
  if (status == platform::kDosOk && *file) {
    // The name must be read before the next line moves the real file out of *file.
    FileCounts* counts = &counts_.files[static_cast<std::size_t>(KindOfName((*file)->Name()))];
    *file = std::make_unique<CountingFile>(std::move(*file), counts);
  }
  return status;
}

uint16_t CountingEnv::OpenFile(std::string_view dos_path, platform::OpenAccess access,
                               std::unique_ptr<platform::File>* file) {
  return Wrap(target()->OpenFile(dos_path, access, file), file);
}

uint16_t CountingEnv::CreateFile(std::string_view dos_path, std::unique_ptr<platform::File>* file) {
  return Wrap(target()->CreateFile(dos_path, file), file);
}

uint16_t CountingEnv::CreateNewFile(std::string_view dos_path,
                                    std::unique_ptr<platform::File>* file) {
  return Wrap(target()->CreateNewFile(dos_path, file), file);
}

void CountingEnv::SleepMillis(uint32_t milliseconds) {
  ++counts_.sleeps;
  counts_.slept_ms += milliseconds;
  target()->SleepMillis(milliseconds);
}

}  // namespace bench
