// An Env that passes every call to the real one; a test derives from it and
// overrides only what it fakes (a clock, a variable, a refused open).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/env_wrapper.h"

namespace testing_support {

class DelegatingEnv : public platform::EnvWrapper {
 public:
  DelegatingEnv() : EnvWrapper(platform::Env::Default()) {}

  // Variables set with SetVariable (or removed with Unset) hide the real ones.
  std::optional<std::string> GetVariable(std::string_view name) override {
    auto it = variables_.find(std::string(name));
    if (it != variables_.end()) return it->second;
    return target()->GetVariable(name);
  }
  bool SetVariable(std::string_view name, std::string_view value) override {
    variables_[std::string(name)] = std::string(value);
    return true;
  }
  void Unset(const std::string& name) { variables_[name] = std::nullopt; }

 private:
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
