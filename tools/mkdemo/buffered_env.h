// An Env for building an installation alone: the file database's files
// (ALLFILES.DAT, .IX, .DIA and .QX) are held in memory while they are open
// and written back whole when they are closed, so that the millions of small
// reads and writes of a large build cost no system calls. Every other call
// goes to the underlying Env.
//
// Only for a builder that has the files to itself: locks always succeed and
// another process would not see the content before the close.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace mkdemo {

class BufferedEnv : public platform::Env {
 public:
  explicit BufferedEnv(platform::Env& base) : base_(base) {}

  uint16_t OpenFile(std::string_view dos_path, platform::OpenAccess access,
                    std::unique_ptr<platform::File>* file) override;
  uint16_t CreateFile(std::string_view dos_path, std::unique_ptr<platform::File>* file) override;
  uint16_t DeleteFile(std::string_view dos_path) override { return base_.DeleteFile(dos_path); }
  uint16_t RenameFile(std::string_view from, std::string_view to) override {
    return base_.RenameFile(from, to);
  }
  uint16_t NameExists(std::string_view dos_path) override { return base_.NameExists(dos_path); }
  uint16_t CreateDirectory(std::string_view dos_path) override {
    return base_.CreateDirectory(dos_path);
  }
  uint16_t FileAttributes(std::string_view dos_path, uint8_t* attributes) override {
    return base_.FileAttributes(dos_path, attributes);
  }
  uint16_t HostPath(std::string_view dos_path, std::string* host_path) override {
    return base_.HostPath(dos_path, host_path);
  }
  std::optional<std::string> GetVariable(std::string_view name) override {
    return base_.GetVariable(name);
  }
  bool SetVariable(std::string_view name, std::string_view value) override {
    return base_.SetVariable(name, value);
  }
  std::string WorkingDirectory() override { return base_.WorkingDirectory(); }
  std::string ProgramPath() override { return base_.ProgramPath(); }
  uint64_t MonotonicMillis() override { return base_.MonotonicMillis(); }
  uint32_t TickCount() override { return base_.TickCount(); }
  void SleepMillis(uint32_t milliseconds) override { base_.SleepMillis(milliseconds); }
  platform::LocalDateTime Now() override { return base_.Now(); }

 private:
  platform::Env& base_;
};

// Whether `dos_path` names one of the file database's files.
bool IsDatabaseFile(std::string_view dos_path);

}  // namespace mkdemo
