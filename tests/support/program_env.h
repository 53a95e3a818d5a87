// An in-memory Env for tests of the programs' logic: files live in a map keyed by
// their upper-cased DOS path, the clock stands still at a chosen moment, and
// single operations can be made to fail.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/env.h"

namespace testing_support {

class ProgramEnv : public platform::Env {
 public:
  // File contents by name (any case; names are compared case-insensitively).
  void PutFile(const std::string& name, const std::string& bytes);
  bool HasFile(const std::string& name) const;
  std::string FileBytes(const std::string& name) const;
  void AddDirectory(const std::string& name);

  // Failure injection, by file name.
  void FailCreate(const std::string& name, uint16_t code) { create_errors_[Key(name)] = code; }
  void FailOpen(const std::string& name, uint16_t code) { open_errors_[Key(name)] = code; }
  void FailReads(const std::string& name, uint16_t code) { read_errors_[Key(name)] = code; }
  void FailWrites(const std::string& name, uint16_t code) { write_errors_[Key(name)] = code; }
  // Makes Size() of the named file answer `size` whatever it holds.
  void ReportSize(const std::string& name, uint64_t size) { size_overrides_[Key(name)] = size; }

  void SetNow(const platform::LocalDateTime& now) { now_ = now; }

  uint16_t OpenFile(std::string_view dos_path, platform::OpenAccess access,
                    std::unique_ptr<platform::File>* file) override;
  uint16_t CreateFile(std::string_view dos_path, std::unique_ptr<platform::File>* file) override;
  uint16_t DeleteFile(std::string_view dos_path) override;
  uint16_t FileAttributes(std::string_view dos_path, uint8_t* attributes) override;
  uint16_t HostPath(std::string_view dos_path, std::string* host_path) override;
  std::optional<std::string> GetVariable(std::string_view name) override;
  std::string ProgramPath() override { return "\\TEST\\PROGRAM"; }
  uint64_t MonotonicMillis() override { return 0; }
  uint32_t TickCount() override { return 0; }
  void SleepMillis(uint32_t) override {}
  platform::LocalDateTime Now() override { return now_; }

  // Number of handles opened and not yet closed (leak checks).
  int open_handles() const { return open_handles_; }

 private:
  class MemoryFile;
  struct Entry {
    std::string bytes;
  };
  static std::string Key(std::string_view name);
  uint16_t Lookup(std::map<std::string, uint16_t> const& errors, const std::string& key) const;

  std::map<std::string, std::shared_ptr<Entry>> files_;
  std::set<std::string> directories_;
  std::map<std::string, uint16_t> create_errors_, open_errors_, read_errors_, write_errors_;
  std::map<std::string, uint64_t> size_overrides_;
  platform::LocalDateTime now_;
  int open_handles_ = 0;
};

}  // namespace testing_support
