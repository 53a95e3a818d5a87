// Running a built program as a child process, in line mode (its standard
// output is a pipe), with a chosen working directory and environment.
#pragma once

#include <functional>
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

// Forks; the child runs `child_body` with the write end of a pipe and exits
// with 99 if the body returns. Answers the child's exit code and all it
// wrote to the pipe.
ProgramResult RunForked(const std::function<void(int output)>& child_body);

// Everything that can still be read from `fd`, up to its end (or a read
// error); `fd` stays open.
std::string ReadToEnd(int fd);

}  // namespace startup_testing
