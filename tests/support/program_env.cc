/*
 * Simulates the platform's file calls in memory, so that tests can run program logic and provoke
 * errors without touching a disk. Names are folded by Key, and the folded name selects the stored
 * bytes, the injected errors and the size overrides. Opening or creating a file yields a
 * MemoryFile that shares ownership of the Entry found in the map, so handles on one entry see each
 * other's writes. Handles also point back to the environment for errors and the open count, so the
 * environment must outlive them.
 */
#include "tests/support/program_env.h"

#include <algorithm>
#include <cstring>

namespace testing_support {

// A non-null entry_ is what marks the handle as open. Close drops it, and the calls that need the
// entry then answer kDosInvalidHandle.
class ProgramEnv::MemoryFile : public platform::File {
 public:
  MemoryFile(ProgramEnv* env, std::string name, std::string key, std::shared_ptr<Entry> entry,
             bool writable)
      : env_(env),
        name_(std::move(name)),
        key_(std::move(key)),
        entry_(std::move(entry)),
        writable_(writable) {
    ++env_->open_handles_;
  }
  // Closing here keeps the open count right for handles dropped without an explicit Close. After
  // an explicit one, entry_ is already null and the count is not lowered twice.
  ~MemoryFile() override { Close(); }

  uint16_t ReadAt(uint64_t offset, void* buffer, std::size_t count, std::size_t* done) override {
    *done = 0;
    if (!entry_) return platform::kDosInvalidHandle;
    // The error is looked up at each read, so FailReads also affects handles that are already
    // open.
    if (uint16_t e = env_->Lookup(env_->read_errors_, key_)) return e;
    const std::string& b = entry_->bytes;
    // Reading at or past the end succeeds with zero bytes. The check also keeps the subtraction
    // below from wrapping around.
    if (offset >= b.size()) return platform::kDosOk;
    // A read across the end is cut short: with 10 bytes stored, offset 8 and count 5 give min(5,
    // 2) = 2.
    std::size_t n = std::min<std::size_t>(count, b.size() - offset);
    std::memcpy(buffer, b.data() + offset, n);
    *done = n;
    return platform::kDosOk;
  }
  uint16_t WriteAt(uint64_t offset, const void* buffer, std::size_t count,
                   std::size_t* done) override {
    *done = 0;
    if (!entry_) return platform::kDosInvalidHandle;
    if (!writable_) return platform::kDosAccessDenied;
    if (uint16_t e = env_->Lookup(env_->write_errors_, key_)) return e;
    std::string& b = entry_->bytes;
    // A write past the end fills the gap with zero bytes: 4 bytes stored, offset 6 and count 2
    // give 8 bytes, with bytes 4 and 5 zero.
    if (b.size() < offset + count) b.resize(offset + count, '\0');
    std::memcpy(b.data() + offset, buffer, count);
    *done = count;
    return platform::kDosOk;
  }
  uint16_t Size(uint64_t* size) override {
    if (!entry_) return platform::kDosInvalidHandle;
    // An override changes just the reported size; ReadAt still goes by the stored bytes.
    auto it = env_->size_overrides_.find(key_);
    *size = it != env_->size_overrides_.end() ? it->second : entry_->bytes.size();
    return platform::kDosOk;
  }
  uint16_t Truncate(uint64_t size) override {
    if (!entry_) return platform::kDosInvalidHandle;
    entry_->bytes.resize(size);
    return platform::kDosOk;
  }
  uint16_t Sync() override { return entry_ ? platform::kDosOk : platform::kDosInvalidHandle; }
  uint16_t Lock(uint64_t, uint64_t) override { return platform::kDosOk; }
  uint16_t Unlock(uint64_t, uint64_t) override { return platform::kDosOk; }
  uint16_t Close() override {
    if (!entry_) return platform::kDosInvalidHandle;
    entry_.reset();
    --env_->open_handles_;
    return platform::kDosOk;
  }
  const std::string& Name() const override { return name_; }

 private:
  ProgramEnv* env_;
  std::string name_;
  std::string key_;
  std::shared_ptr<Entry> entry_;
  bool writable_;
};

// Turns "data/a.txt" into "DATA\A.TXT". Only ASCII letters and slashes change, so "\A" and "A"
// remain different files.
std::string ProgramEnv::Key(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
  }
  return key;
}

// Callers test the result as a condition, which relies on kDosOk being zero.
uint16_t ProgramEnv::Lookup(std::map<std::string, uint16_t> const& errors,
                            const std::string& key) const {
  auto it = errors.find(key);
  return it == errors.end() ? uint16_t{platform::kDosOk} : it->second;
}

void ProgramEnv::PutFile(const std::string& name, const std::string& bytes) {
  // A fresh Entry replaces the old one, so handles opened earlier keep the previous contents.
  files_[Key(name)] = std::make_shared<Entry>(Entry{bytes});
}

bool ProgramEnv::HasFile(const std::string& name) const { return files_.count(Key(name)) != 0; }

std::string ProgramEnv::FileBytes(const std::string& name) const {
  auto it = files_.find(Key(name));
  return it == files_.end() ? std::string() : it->second->bytes;
}

void ProgramEnv::AddDirectory(const std::string& name) { directories_.insert(Key(name)); }

uint16_t ProgramEnv::OpenFile(std::string_view dos_path, platform::OpenAccess access,
                              std::unique_ptr<platform::File>* file) {
  std::string key = Key(dos_path);
  // Injected errors come first, so an open can be made to fail whether or not the file exists.
  if (uint16_t e = Lookup(open_errors_, key)) return e;
  auto it = files_.find(key);
  if (it == files_.end()) {
    return directories_.count(key) ? platform::kDosAccessDenied : platform::kDosFileNotFound;
  }
  *file = std::make_unique<MemoryFile>(this, std::string(dos_path), key, it->second,
                                       access == platform::OpenAccess::kReadWrite);
  return platform::kDosOk;
}

uint16_t ProgramEnv::CreateFile(std::string_view dos_path, std::unique_ptr<platform::File>* file) {
  std::string key = Key(dos_path);
  if (uint16_t e = Lookup(create_errors_, key)) return e;
  if (directories_.count(key)) return platform::kDosAccessDenied;
  auto entry = std::make_shared<Entry>();
  // Creating over an existing name swaps in an empty entry instead of clearing the old one, which
  // open handles may still hold.
  files_[key] = entry;
  *file = std::make_unique<MemoryFile>(this, std::string(dos_path), key, entry, true);
  return platform::kDosOk;
}

uint16_t ProgramEnv::DeleteFile(std::string_view dos_path) {
  // This removes the name; the bytes live on until the last handle sharing them is closed.
  return files_.erase(Key(dos_path)) ? platform::kDosOk : platform::kDosFileNotFound;
}

uint16_t ProgramEnv::FileAttributes(std::string_view dos_path, uint8_t* attributes) {
  std::string key = Key(dos_path);
  if (directories_.count(key)) {
    *attributes = platform::kAttrDirectory;
    return platform::kDosOk;
  }
  if (!files_.count(key)) return platform::kDosFileNotFound;
  *attributes = platform::kAttrArchive;
  return platform::kDosOk;
}

uint16_t ProgramEnv::HostPath(std::string_view dos_path, std::string* host_path) {
  *host_path = Key(dos_path);
  return platform::kDosOk;
}

std::optional<std::string> ProgramEnv::GetVariable(std::string_view) { return std::nullopt; }

}  // namespace testing_support
