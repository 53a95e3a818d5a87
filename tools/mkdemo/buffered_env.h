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
#include "platform/env_wrapper.h"

namespace mkdemo {

class BufferedEnv : public platform::EnvWrapper {
 public:
  explicit BufferedEnv(platform::Env& base) : EnvWrapper(&base) {}

  uint16_t OpenFile(std::string_view dos_path, platform::OpenAccess access,
                    std::unique_ptr<platform::File>* file) override;
  uint16_t CreateFile(std::string_view dos_path, std::unique_ptr<platform::File>* file) override;
  uint16_t CreateNewFile(std::string_view dos_path, std::unique_ptr<platform::File>* file) override;
};

// Whether `dos_path` names one of the file database's files.
bool IsDatabaseFile(std::string_view dos_path);

}  // namespace mkdemo
