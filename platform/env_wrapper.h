// An Env that passes every call to another Env, its target.
//
// A wrapper that changes a few calls (injects faults, counts, buffers, fakes
// a clock) derives from EnvWrapper and overrides only those. Whatever it
// leaves alone reaches the target as the same call: in particular the
// exclusive CreateNewFile stays the target's atomic one and does not fall
// back to Env's check-then-create.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace platform {

class EnvWrapper : public Env {
 public:
  // `target` must outlive the wrapper and every file opened through it.
  explicit EnvWrapper(Env* target) : target_(target) {}

  Env* target() const { return target_; }

  uint16_t OpenFile(std::string_view dos_path, OpenAccess access,
                    std::unique_ptr<File>* file) override {
    return target_->OpenFile(dos_path, access, file);
  }
  uint16_t CreateFile(std::string_view dos_path, std::unique_ptr<File>* file) override {
    return target_->CreateFile(dos_path, file);
  }
  uint16_t CreateNewFile(std::string_view dos_path, std::unique_ptr<File>* file) override {
    return target_->CreateNewFile(dos_path, file);
  }
  uint16_t DeleteFile(std::string_view dos_path) override { return target_->DeleteFile(dos_path); }
  uint16_t RenameFile(std::string_view from, std::string_view to) override {
    return target_->RenameFile(from, to);
  }
  uint16_t NameExists(std::string_view dos_path) override { return target_->NameExists(dos_path); }
  uint16_t CreateDirectory(std::string_view dos_path) override {
    return target_->CreateDirectory(dos_path);
  }
  uint16_t FileAttributes(std::string_view dos_path, uint8_t* attributes) override {
    return target_->FileAttributes(dos_path, attributes);
  }
  uint16_t HostPath(std::string_view dos_path, std::string* host_path) override {
    return target_->HostPath(dos_path, host_path);
  }

  std::optional<std::string> GetVariable(std::string_view name) override {
    return target_->GetVariable(name);
  }
  bool SetVariable(std::string_view name, std::string_view value) override {
    return target_->SetVariable(name, value);
  }
  std::string WorkingDirectory() override { return target_->WorkingDirectory(); }
  std::string ProgramPath() override { return target_->ProgramPath(); }

  uint64_t MonotonicMillis() override { return target_->MonotonicMillis(); }
  uint32_t TickCount() override { return target_->TickCount(); }
  void SleepMillis(uint32_t milliseconds) override { target_->SleepMillis(milliseconds); }
  LocalDateTime Now() override { return target_->Now(); }

 private:
  Env* target_;
};

}  // namespace platform
