// An in-memory Env for tests: files are byte vectors keyed by their exact
// DOS name, byte-range locks conflict between handles as OFD locks do, the
// clock only moves when the code sleeps, and faults can be set per name
// (an open that fails, writes that fail after a count).
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"

namespace testing_support {

class MemoryEnv : public platform::Env {
 public:
  struct Lock {
    const void* owner;
    uint64_t offset;
    uint64_t length;
  };
  struct Data {
    std::vector<uint8_t> bytes;
    std::vector<Lock> locks;
  };

  // --- test controls ------------------------------------------------------
  std::vector<uint8_t>& Bytes(const std::string& name) { return Entry(name)->bytes; }
  bool Exists(const std::string& name) const { return files_.count(name) != 0; }
  void Put(const std::string& name, std::vector<uint8_t> bytes) {
    Entry(name)->bytes = std::move(bytes);
  }
  // OpenFile (and CreateFile) of `name` answer `error` from now on.
  void FailOpen(const std::string& name, uint16_t error) { open_errors_[name] = error; }
  // Every write after the next `count` writes fails (through any handle).
  void FailWritesAfter(int count) { writes_left_ = count; }
  uint64_t slept_ms() const { return now_ms_; }
  int sleeps() const { return sleeps_; }
  int opens() const { return opens_; }
  std::map<std::string, std::string> variables;

  // --- Env ----------------------------------------------------------------
  uint16_t OpenFile(std::string_view dos_path, platform::OpenAccess access,
                    std::unique_ptr<platform::File>* file) override {
    std::string name(dos_path);
    ++opens_;
    if (auto it = open_errors_.find(name); it != open_errors_.end()) return it->second;
    auto found = files_.find(name);
    if (found == files_.end()) return platform::kDosFileNotFound;
    *file = std::make_unique<MemoryFile>(this, name, found->second,
                                         access == platform::OpenAccess::kReadOnly);
    return platform::kDosOk;
  }
  uint16_t CreateFile(std::string_view dos_path, std::unique_ptr<platform::File>* file) override {
    std::string name(dos_path);
    if (auto it = open_errors_.find(name); it != open_errors_.end()) return it->second;
    auto data = Entry(name);
    data->bytes.clear();
    *file = std::make_unique<MemoryFile>(this, name, data, false);
    return platform::kDosOk;
  }
  uint16_t DeleteFile(std::string_view dos_path) override {
    return files_.erase(std::string(dos_path)) ? platform::kDosOk : platform::kDosFileNotFound;
  }
  uint16_t FileAttributes(std::string_view dos_path, uint8_t* attributes) override {
    if (!Exists(std::string(dos_path))) return platform::kDosFileNotFound;
    *attributes = platform::kAttrArchive;
    return platform::kDosOk;
  }
  uint16_t HostPath(std::string_view dos_path, std::string* host_path) override {
    *host_path = std::string(dos_path);
    return platform::kDosOk;
  }
  std::optional<std::string> GetVariable(std::string_view name) override {
    auto it = variables.find(std::string(name));
    if (it == variables.end()) return std::nullopt;
    return it->second;
  }
  std::string ProgramPath() override { return "\\TEST\\PROGRAM"; }
  uint64_t MonotonicMillis() override { return now_ms_; }
  uint32_t TickCount() override { return static_cast<uint32_t>(now_ms_ / 55); }
  void SleepMillis(uint32_t milliseconds) override {
    now_ms_ += milliseconds;
    ++sleeps_;
  }
  platform::LocalDateTime Now() override { return {}; }

 private:
  class MemoryFile : public platform::File {
   public:
    MemoryFile(MemoryEnv* env, std::string name, std::shared_ptr<Data> data, bool read_only)
        : env_(env), name_(std::move(name)), data_(std::move(data)), read_only_(read_only) {}
    ~MemoryFile() override { Close(); }

    uint16_t ReadAt(uint64_t offset, void* buffer, std::size_t count, std::size_t* done) override {
      *done = 0;
      if (!data_) return platform::kDosInvalidHandle;
      const auto& bytes = data_->bytes;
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
      if (env_->writes_left_ == 0) return platform::kDosGeneralFailure;
      if (env_->writes_left_ > 0) --env_->writes_left_;
      auto& bytes = data_->bytes;
      if (bytes.size() < offset + count) bytes.resize(offset + count);
      std::memcpy(bytes.data() + offset, buffer, count);
      *done = count;
      return platform::kDosOk;
    }
    uint16_t Size(uint64_t* size) override {
      if (!data_) return platform::kDosInvalidHandle;
      *size = data_->bytes.size();
      return platform::kDosOk;
    }
    uint16_t Truncate(uint64_t size) override {
      if (!data_) return platform::kDosInvalidHandle;
      data_->bytes.resize(size);
      return platform::kDosOk;
    }
    uint16_t Sync() override { return data_ ? platform::kDosOk : platform::kDosInvalidHandle; }
    uint16_t Lock(uint64_t offset, uint64_t length) override {
      if (!data_) return platform::kDosInvalidHandle;
      for (const auto& lock : data_->locks) {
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
      locks.erase(std::remove_if(locks.begin(), locks.end(),
                                 [&](const MemoryEnv::Lock& lock) { return lock.owner == this; }),
                  locks.end());
      data_.reset();
      return platform::kDosOk;
    }
    const std::string& Name() const override { return name_; }

   private:
    MemoryEnv* env_;
    std::string name_;
    std::shared_ptr<Data> data_;
    bool read_only_;
  };

  std::shared_ptr<Data> Entry(const std::string& name) {
    auto& slot = files_[name];
    if (!slot) slot = std::make_shared<Data>();
    return slot;
  }

  std::map<std::string, std::shared_ptr<Data>> files_;
  std::map<std::string, uint16_t> open_errors_;
  int writes_left_ = -1;  // negative: writes never fail
  uint64_t now_ms_ = 0;
  int sleeps_ = 0;
  int opens_ = 0;
};

}  // namespace testing_support
