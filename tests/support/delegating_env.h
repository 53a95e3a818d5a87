// An Env that passes every call to the real one; a test derives from it and
// overrides only what it fakes (a clock, a variable, a refused open).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace testing_support {

class DelegatingEnv : public platform::Env {
 public:
  uint16_t OpenFile(std::string_view dos_path, platform::OpenAccess access,
                    std::unique_ptr<platform::File>* file) override {
    return real_->OpenFile(dos_path, access, file);
  }
  uint16_t CreateFile(std::string_view dos_path, std::unique_ptr<platform::File>* file) override {
    return real_->CreateFile(dos_path, file);
  }
  uint16_t CreateNewFile(std::string_view dos_path,
                         std::unique_ptr<platform::File>* file) override {
    return real_->CreateNewFile(dos_path, file);
  }
  uint16_t DeleteFile(std::string_view dos_path) override { return real_->DeleteFile(dos_path); }
  uint16_t RenameFile(std::string_view from, std::string_view to) override {
    return real_->RenameFile(from, to);
  }
  uint16_t NameExists(std::string_view dos_path) override { return real_->NameExists(dos_path); }
  uint16_t FileAttributes(std::string_view dos_path, uint8_t* attributes) override {
    return real_->FileAttributes(dos_path, attributes);
  }
  uint16_t HostPath(std::string_view dos_path, std::string* host_path) override {
    return real_->HostPath(dos_path, host_path);
  }
  // Variables set with SetVariable (or removed with Unset) hide the real ones.
  std::optional<std::string> GetVariable(std::string_view name) override {
    auto it = variables_.find(std::string(name));
    if (it != variables_.end()) return it->second;
    return real_->GetVariable(name);
  }
  std::string ProgramPath() override { return real_->ProgramPath(); }
  uint64_t MonotonicMillis() override { return real_->MonotonicMillis(); }
  uint32_t TickCount() override { return real_->TickCount(); }
  void SleepMillis(uint32_t milliseconds) override { real_->SleepMillis(milliseconds); }
  platform::LocalDateTime Now() override { return real_->Now(); }

  bool SetVariable(std::string_view name, std::string_view value) override {
    variables_[std::string(name)] = std::string(value);
    return true;
  }
  void Unset(const std::string& name) { variables_[name] = std::nullopt; }

 private:
  platform::Env* real_ = platform::Env::Default();
  std::map<std::string, std::optional<std::string>> variables_;
};

// Installs an Env for the lifetime of the object.
class ScopedEnv {
 public:
  explicit ScopedEnv(platform::Env* env) { platform::SetCurrentEnv(env); }
  ~ScopedEnv() { platform::SetCurrentEnv(nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
};

}  // namespace testing_support
