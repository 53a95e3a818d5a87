// Running a built program as a child process, in line mode (its standard
// output is a pipe), with a chosen working directory and environment.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace startup_testing {

struct ProgramResult {
  int exit_code = -1;  // 128 + signal number when a signal ended it
  std::string output;  // standard output
};

// Runs `path` with `args` in `directory`. The environment holds only PATH
// (/usr/bin:/bin unless `environment` names it) and `environment`; standard
// input is /dev/null.
ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                         const std::string& directory,
                         const std::map<std::string, std::string>& environment = {});

}  // namespace startup_testing
