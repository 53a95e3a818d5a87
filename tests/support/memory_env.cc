/*
 * Keeps a map from normalized DOS names to shared Data objects, each holding a file's bytes and
 * its locks. Opening or creating a name hands out a MemoryFile that shares the Data, so changes
 * made through one handle, or through Bytes and Put, show at once in the others. Deleting or
 * renaming touches only the map, and open handles keep working on the Data they hold. Handles also
 * look up the injected faults and counters in the MemoryEnv on each call, so the MemoryEnv must
 * outlive its open handles.
 */
#include "tests/support/memory_env.h"

#include <algorithm>
#include <cstring>

namespace testing_support {

// A null `data_` marks a closed handle, and each operation except Name tests it first. `key_` is
// fixed at opening, so after a rename the handle still follows the faults set for its old name.
class MemoryEnv::MemoryFile : public platform::File {
 public:
  MemoryFile(MemoryEnv* env, std::string name, std::string key, std::shared_ptr<Data> data,
             bool read_only)
      : env_(env),
        name_(std::move(name)),
        key_(std::move(key)),
        data_(std::move(data)),
        read_only_(read_only) {
    ++env_->open_handles_;
  }
  // After an explicit Close this second one finds `data_` null and changes nothing, so the handle
  // is counted down once.
  ~MemoryFile() override { Close(); }

  uint16_t ReadAt(uint64_t offset, void* buffer, std::size_t count, std::size_t* done) override {
    *done = 0;
    if (!data_) return platform::kDosInvalidHandle;
    // ErrorFor answers kDosOk when no fault is set, so this test relies on that code being zero.
    if (uint16_t error = ErrorFor(env_->read_errors_, key_)) return error;
    const auto& bytes = data_->bytes;
    // A read at or past the end succeeds with *done = 0, and one across the end is cut short: 4
    // bytes at offset 8 of a 10-byte file give 2.
    if (offset < bytes.size()) {
      *done = static_cast<std::size_t>(std::min<uint64_t>(count, bytes.size() - offset));
      std::memcpy(buffer, bytes.data() + offset, *done);
    }
    return platform::kDosOk;
  }
  uint16_t WriteAt(uint64_t offset, const void* buffer, std::size_t count,
                   std::size_t* done) override {
    *done = 0;
    if (!data_) return platform::kDosInvalidHandle;
    if (read_only_) return platform::kDosAccessDenied;
    if (uint16_t error = ErrorFor(env_->write_errors_, key_)) return error;
    // The refusals above come first and use up none of the allowance. After FailWritesAfter(2) two
    // writes pass and take the count to 0, where it stays, so that every later write fails; a
    // negative count is never lowered.
    if (env_->writes_left_ == 0) return platform::kDosGeneralFailure;
    if (env_->writes_left_ > 0) --env_->writes_left_;
    auto& bytes = data_->bytes;
    // A write beyond the end fills the gap with zero bytes.
    if (bytes.size() < offset + count) bytes.resize(offset + count);
    std::memcpy(bytes.data() + offset, buffer, count);
    *done = count;
    return platform::kDosOk;
  }
  uint16_t Size(uint64_t* size) override {
    if (!data_) return platform::kDosInvalidHandle;
    // The override changes only this answer; reads still go by the real length.
    auto it = env_->size_overrides_.find(key_);
    *size = it != env_->size_overrides_.end() ? it->second : data_->bytes.size();
    return platform::kDosOk;
  }
  uint16_t Truncate(uint64_t size) override {
    if (!data_) return platform::kDosInvalidHandle;
    // A size above the current one extends the file with zero bytes.
    data_->bytes.resize(size);
    return platform::kDosOk;
  }
  uint16_t Sync() override { return data_ ? platform::kDosOk : platform::kDosInvalidHandle; }
  uint16_t Lock(uint64_t offset, uint64_t length) override {
    if (!data_) return platform::kDosInvalidHandle;
    for (const auto& lock : data_->locks) {
      // Ranges are half-open: with 100 to 110 held, a lock at 105 is refused and one at 110 is
      // granted. The owner is not compared, so a handle's own overlapping lock is refused as well.
      if (lock.offset < offset + length && offset < lock.offset + lock.length) {
        return platform::kDosLockViolation;
      }
    }
    data_->locks.push_back({this, offset, length});
    return platform::kDosOk;
  }
  uint16_t Unlock(uint64_t offset, uint64_t length) override {
    if (!data_) return platform::kDosInvalidHandle;
    auto& locks = data_->locks;
    // Owner, offset and length must all be equal, so a part of a locked range cannot be released
    // by itself.
    auto it = std::find_if(locks.begin(), locks.end(), [&](const MemoryEnv::Lock& lock) {
      return lock.owner == this && lock.offset == offset && lock.length == length;
    });
    if (it == locks.end()) return platform::kDosLockViolation;
    locks.erase(it);
    return platform::kDosOk;
  }
  uint16_t Close() override {
    if (!data_) return platform::kDosInvalidHandle;
    auto& locks = data_->locks;
    // The locks go before `data_` is reset, since `locks` refers into the Data and this handle may
    // be its last holder.
    locks.erase(std::remove_if(locks.begin(), locks.end(),
                               [&](const MemoryEnv::Lock& lock) { return lock.owner == this; }),
                locks.end());
    data_.reset();
    --env_->open_handles_;
    return platform::kDosOk;
  }
  const std::string& Name() const override { return name_; }

 private:
  MemoryEnv* env_;
  std::string name_;
  std::string key_;
  std::shared_ptr<Data> data_;
  bool read_only_;
};

// For example "c:/tmp/a.dat" becomes "C:\TMP\A.DAT". Every map and set of names is keyed this way,
// except `variables`.
std::string MemoryEnv::Key(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
  }
  return key;
}

uint16_t MemoryEnv::ErrorFor(const std::map<std::string, uint16_t>& errors,
                             const std::string& key) {
  auto it = errors.find(key);
  return it == errors.end() ? uint16_t{platform::kDosOk} : it->second;
}

std::shared_ptr<MemoryEnv::Data> MemoryEnv::Entry(const std::string& key) {
  auto& slot = files_[key];
  // Filling a new slot at once keeps null pointers out of `files_`, which the other methods rely
  // on when they dereference an entry unchecked.
  if (!slot) slot = std::make_shared<Data>();
  return slot;
}

std::vector<uint8_t>& MemoryEnv::Bytes(const std::string& name) { return Entry(Key(name))->bytes; }

void MemoryEnv::Put(const std::string& name, std::vector<uint8_t> bytes) {
  // Replaces the bytes inside the existing Data, so open handles see the new contents and locks
  // stay in place.
  Entry(Key(name))->bytes = std::move(bytes);
}

void MemoryEnv::PutFile(const std::string& name, std::string_view bytes) {
  Entry(Key(name))->bytes.assign(bytes.begin(), bytes.end());
}

std::string MemoryEnv::FileBytes(const std::string& name) const {
  auto it = files_.find(Key(name));
  if (it == files_.end()) return {};
  return std::string(it->second->bytes.begin(), it->second->bytes.end());
}

bool MemoryEnv::Exists(const std::string& name) const { return files_.count(Key(name)) != 0; }

void MemoryEnv::AddDirectory(const std::string& name) { directories_.insert(Key(name)); }

uint16_t MemoryEnv::OpenFile(std::string_view dos_path, platform::OpenAccess access,
                             std::unique_ptr<platform::File>* file) {
  ++opens_;
  std::string key = Key(dos_path);
  // The fault is tested before the lookup, so it also applies to a name that has no file.
  if (uint16_t error = ErrorFor(open_errors_, key)) return error;
  auto found = files_.find(key);
  if (found == files_.end()) {
    return directories_.count(key) ? platform::kDosAccessDenied : platform::kDosFileNotFound;
  }
  *file = std::make_unique<MemoryFile>(this, std::string(dos_path), key, found->second,
                                       access == platform::OpenAccess::kReadOnly);
  return platform::kDosOk;
}

uint16_t MemoryEnv::CreateFile(std::string_view dos_path, std::unique_ptr<platform::File>* file) {
  std::string key = Key(dos_path);
  if (uint16_t error = ErrorFor(create_errors_, key)) return error;
  if (directories_.count(key)) return platform::kDosAccessDenied;
  // As with a real file, handles already open on the name see it emptied.
  auto data = Entry(key);
  // Only the bytes are cleared; locks that other handles hold on the file remain.
  data->bytes.clear();
  *file = std::make_unique<MemoryFile>(this, std::string(dos_path), key, data, false);
  return platform::kDosOk;
}

uint16_t MemoryEnv::DeleteFile(std::string_view dos_path) {
  // Handles still open keep the removed Data, and a later create of the name starts a fresh one.
  // Directories are not searched, so naming one answers kDosFileNotFound.
  return files_.erase(Key(dos_path)) ? platform::kDosOk : platform::kDosFileNotFound;
}

// Handles open on a replaced file keep its old bytes, as on a real file
// system.
uint16_t MemoryEnv::RenameFile(std::string_view from, std::string_view to) {
  std::string from_key = Key(from);
  std::string to_key = Key(to);
  if (uint16_t error = ErrorFor(rename_errors_, to_key)) return error;
  auto found = files_.find(from_key);
  if (found == files_.end()) {
    return directories_.count(from_key) ? platform::kDosAccessDenied : platform::kDosFileNotFound;
  }
  if (directories_.count(to_key)) return platform::kDosAccessDenied;
  // The pointer is copied before the erase, which ends the life of `found`. This also lets a file
  // be renamed to its own name, or to one that differs only in case, without losing its bytes.
  std::shared_ptr<Data> data = found->second;
  files_.erase(found);
  files_[to_key] = std::move(data);
  return platform::kDosOk;
}

uint16_t MemoryEnv::NameExists(std::string_view dos_path) {
  std::string key = Key(dos_path);
  return files_.count(key) || directories_.count(key) ? platform::kDosOk
                                                      : platform::kDosFileNotFound;
}

uint16_t MemoryEnv::FileAttributes(std::string_view dos_path, uint8_t* attributes) {
  std::string key = Key(dos_path);
  if (directories_.count(key)) {
    *attributes = platform::kAttrDirectory;
    return platform::kDosOk;
  }
  if (!files_.count(key)) return platform::kDosFileNotFound;
  *attributes = platform::kAttrArchive;
  return platform::kDosOk;
}

uint16_t MemoryEnv::HostPath(std::string_view dos_path, std::string* host_path) {
  *host_path = Key(dos_path);
  return platform::kDosOk;
}

std::optional<std::string> MemoryEnv::GetVariable(std::string_view name) {
  // Variable names are matched exactly, letter case included, unlike file names.
  auto it = variables.find(std::string(name));
  if (it == variables.end()) return std::nullopt;
  return it->second;
}

void MemoryEnv::SleepMillis(uint32_t milliseconds) {
  // Returns at once and only moves the clock: after sleeping 120 ms in all, TickCount answers 120
  // / 55 = 2.
  now_ms_ += milliseconds;
  ++sleeps_;
}

}  // namespace testing_support
