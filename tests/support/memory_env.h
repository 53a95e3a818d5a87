// An in-memory Env for tests.
//
// Files are byte vectors keyed by their DOS name, compared as DOS compares
// them (letter case ignored, '/' taken as '\'). Byte-range locks belong to a
// handle and conflict between handles as OFD locks do. The monotonic clock
// only moves when the code sleeps; the date and time stand at a chosen
// moment. Faults are set per name (an open, create, read or write that
// fails, a size that lies) or for all writes (they fail after a count).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace testing_support {

class MemoryEnv : public platform::Env {
 public:
  // --- Contents -----------------------------------------------------------
  // The bytes of `name`; an empty file is made if there is none.
  std::vector<uint8_t>& Bytes(const std::string& name);
  void Put(const std::string& name, std::vector<uint8_t> bytes);
  // The same as text: PutFile stores `bytes`, FileBytes answers the contents
  // (empty when there is no such file).
  void PutFile(const std::string& name, std::string_view bytes);
  std::string FileBytes(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // A directory: opening or creating it is refused, its attributes say so.
  void AddDirectory(const std::string& name);
  std::map<std::string, std::string> variables;

  // --- Faults -------------------------------------------------------------
  // OpenFile of `name` answers `error` from now on.
  void FailOpen(const std::string& name, uint16_t error) { open_errors_[Key(name)] = error; }
  // CreateFile of `name` answers `error` from now on.
  void FailCreate(const std::string& name, uint16_t error) { create_errors_[Key(name)] = error; }
  // RenameFile to `name` answers `error` from now on.
  void FailRename(const std::string& name, uint16_t error) { rename_errors_[Key(name)] = error; }
  // Every read (write) through a handle of `name` answers `error`.
  void FailReads(const std::string& name, uint16_t error) { read_errors_[Key(name)] = error; }
  void FailWrites(const std::string& name, uint16_t error) { write_errors_[Key(name)] = error; }
  // Every write after the next `count` writes fails (through any handle).
  void FailWritesAfter(int count) { writes_left_ = count; }
  // Makes Size() of the named file answer `size` whatever it holds.
  void ReportSize(const std::string& name, uint64_t size) { size_overrides_[Key(name)] = size; }

  // --- Clock --------------------------------------------------------------
  void SetNow(const platform::LocalDateTime& now) { now_ = now; }
  uint64_t slept_ms() const { return now_ms_; }
  int sleeps() const { return sleeps_; }

  // --- Counts -------------------------------------------------------------
  // Calls of OpenFile, whatever they answered.
  int opens() const { return opens_; }
  // Handles opened or created and not yet closed (leak checks).
  int open_handles() const { return open_handles_; }

  // --- Env ----------------------------------------------------------------
  uint16_t OpenFile(std::string_view dos_path, platform::OpenAccess access,
                    std::unique_ptr<platform::File>* file) override;
  uint16_t CreateFile(std::string_view dos_path, std::unique_ptr<platform::File>* file) override;
  uint16_t DeleteFile(std::string_view dos_path) override;
  uint16_t RenameFile(std::string_view from, std::string_view to) override;
  uint16_t NameExists(std::string_view dos_path) override;
  uint16_t FileAttributes(std::string_view dos_path, uint8_t* attributes) override;
  uint16_t HostPath(std::string_view dos_path, std::string* host_path) override;
  std::optional<std::string> GetVariable(std::string_view name) override;
  std::string ProgramPath() override { return "\\TEST\\PROGRAM"; }
  uint64_t MonotonicMillis() override { return now_ms_; }
  uint32_t TickCount() override { return static_cast<uint32_t>(now_ms_ / 55); }
  void SleepMillis(uint32_t milliseconds) override;
  platform::LocalDateTime Now() override { return now_; }

 private:
  class MemoryFile;
  struct Lock {
    const void* owner;
    uint64_t offset;
    uint64_t length;
  };
  struct Data {
    std::vector<uint8_t> bytes;
    std::vector<Lock> locks;
  };

  // The name as DOS compares it: upper case, backslashes.
  static std::string Key(std::string_view name);
  static uint16_t ErrorFor(const std::map<std::string, uint16_t>& errors, const std::string& key);
  std::shared_ptr<Data> Entry(const std::string& key);

  std::map<std::string, std::shared_ptr<Data>> files_;
  std::set<std::string> directories_;
  std::map<std::string, uint16_t> open_errors_, create_errors_, rename_errors_, read_errors_,
      write_errors_;
  std::map<std::string, uint64_t> size_overrides_;
  int writes_left_ = -1;  // negative: writes never fail
  uint64_t now_ms_ = 0;
  int sleeps_ = 0;
  platform::LocalDateTime now_;
  int opens_ = 0;
  int open_handles_ = 0;
};

}  // namespace testing_support
