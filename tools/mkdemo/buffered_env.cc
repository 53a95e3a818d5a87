/*
 * Puts an in-memory copy between the caller and the real handle of each database file. The three
 * BufferedEnv methods let the underlying Env open or create the file first, then pass the handle
 * to Wrap, which loads the content into a BufferedFile and swaps that in. From then on reads,
 * writes and size changes touch only the vector, and Close carries a changed content back. The
 * status of Close is therefore where a failed write to disk shows up.
 */
#include "tools/mkdemo/buffered_env.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace mkdemo {
namespace {

// A whole file in memory over its real handle; written back on Close.
class BufferedFile final : public platform::File {
 public:
  explicit BufferedFile(std::unique_ptr<platform::File> real) : real_(std::move(real)) {}
  // After an explicit Close this second call finds no real handle and does nothing. A status met
  // here is lost, so a caller that needs it must call Close itself.
  ~BufferedFile() override { Close(); }

  // Must succeed before the object is handed out. A short read counts as failure, because the
  // missing tail would otherwise stand as zeros and could be written back.
  uint16_t Load() {
    uint64_t size = 0;
    uint16_t status = real_->Size(&size);
    if (status != platform::kDosOk) return status;
    bytes_.resize(size);
    std::size_t done = 0;
    status = real_->ReadAt(0, bytes_.data(), bytes_.size(), &done);
    if (status == platform::kDosOk && done != bytes_.size()) status = platform::kDosGeneralFailure;
    return status;
  }

  uint16_t ReadAt(uint64_t offset, void* buffer, std::size_t count, std::size_t* done) override {
    *done = 0;
    if (real_ == nullptr) return platform::kDosInvalidHandle;
    // A read across the end is cut short and still succeeds: 20 bytes asked for at offset 90 of a
    // 100-byte file give 10. At or past the end it gives 0.
    if (offset < bytes_.size()) {
      *done = static_cast<std::size_t>(std::min<uint64_t>(count, bytes_.size() - offset));
      std::memcpy(buffer, bytes_.data() + offset, *done);
    }
    return platform::kDosOk;
  }
  uint16_t WriteAt(uint64_t offset, const void* buffer, std::size_t count,
                   std::size_t* done) override {
    *done = 0;
    if (real_ == nullptr) return platform::kDosInvalidHandle;
    // A gap before the offset is filled with zeros: 10 bytes written at 120 into a 100-byte file
    // make it 130 long, with 100 to 119 zero.
    if (offset + count > bytes_.size()) bytes_.resize(offset + count);
    if (count > 0) std::memcpy(bytes_.data() + offset, buffer, count);
    *done = count;
    dirty_ = true;
    return platform::kDosOk;
  }
  uint16_t Size(uint64_t* size) override {
    *size = bytes_.size();
    return real_ == nullptr ? platform::kDosInvalidHandle : platform::kDosOk;
  }
  uint16_t Truncate(uint64_t size) override {
    if (real_ == nullptr) return platform::kDosInvalidHandle;
    bytes_.resize(size);
    dirty_ = true;
    return platform::kDosOk;
  }
  uint16_t Sync() override {
    return real_ == nullptr ? platform::kDosInvalidHandle : platform::kDosOk;
  }
  uint16_t Lock(uint64_t, uint64_t) override { return platform::kDosOk; }
  uint16_t Unlock(uint64_t, uint64_t) override { return platform::kDosOk; }

  // The real handle is closed and dropped even when writing back fails, and the earlier error is
  // the one returned.
  uint16_t Close() override {
    if (real_ == nullptr) return platform::kDosInvalidHandle;
    uint16_t status = platform::kDosOk;
    if (dirty_) {
      std::size_t done = 0;
      // Cut to the new length first, so that no old tail remains when the content has shrunk.
      status = real_->Truncate(bytes_.size());
      if (status == platform::kDosOk)
        status = real_->WriteAt(0, bytes_.data(), bytes_.size(), &done);
      if (status == platform::kDosOk && done != bytes_.size())
        status = platform::kDosGeneralFailure;
    }
    uint16_t closed = real_->Close();
    real_.reset();
    return status != platform::kDosOk ? status : closed;
  }

  const std::string& Name() const override { return name_; }
  void SetName(const std::string& name) { name_ = name; }

 private:
  std::unique_ptr<platform::File> real_;
  std::vector<uint8_t> bytes_;
  // Set by WriteAt and Truncate; without it Close leaves the real file's content alone.
  bool dirty_ = false;
  std::string name_;
};

uint16_t Wrap(uint16_t status, std::unique_ptr<platform::File>* file) {
  if (status != platform::kDosOk) return status;
  // Copied before the move below, which leaves *file null. If Load then fails, *file stays null
  // and the real handle is closed unchanged.
  std::string name = (*file)->Name();
  auto buffered = std::make_unique<BufferedFile>(std::move(*file));
  buffered->SetName(name);
  status = buffered->Load();
  if (status != platform::kDosOk) return status;
  *file = std::move(buffered);
  return platform::kDosOk;
}

}  // namespace

// Looks only at the part after the last slash, backslash or colon, in any case: "c:allfiles.dat"
// matches.
bool IsDatabaseFile(std::string_view dos_path) {
  std::size_t start = dos_path.find_last_of("/\\:");
  std::string name(dos_path.substr(start == std::string_view::npos ? 0 : start + 1));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name == "ALLFILES.DAT" || name == "ALLFILES.IX" || name == "ALLFILES.DIA" ||
         name == "ALLFILES.QX";
}

uint16_t BufferedEnv::OpenFile(std::string_view dos_path, platform::OpenAccess access,
                               std::unique_ptr<platform::File>* file) {
  uint16_t status = target()->OpenFile(dos_path, access, file);
  // Other kinds of access keep the plain handle, and so read what is on disk, not what a buffered
  // handle holds.
  if (!IsDatabaseFile(dos_path) || access != platform::OpenAccess::kReadWrite) return status;
  return Wrap(status, file);
}

uint16_t BufferedEnv::CreateFile(std::string_view dos_path, std::unique_ptr<platform::File>* file) {
  uint16_t status = target()->CreateFile(dos_path, file);
  if (!IsDatabaseFile(dos_path)) return status;
  return Wrap(status, file);
}

uint16_t BufferedEnv::CreateNewFile(std::string_view dos_path,
                                    std::unique_ptr<platform::File>* file) {
  uint16_t status = target()->CreateNewFile(dos_path, file);
  if (!IsDatabaseFile(dos_path)) return status;
  return Wrap(status, file);
}

}  // namespace mkdemo
