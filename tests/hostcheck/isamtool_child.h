// isamtool as a child process: run to the end for its output, or kept
// running as a second station that takes and releases a table's write lock
// when the test says so.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace hostcheck_testing {

struct ToolResult {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string output;  // standard output
};

// Runs `isamtool ARGUMENTS` with standard input empty.
ToolResult RunIsamtool(const std::vector<std::string>& arguments);

// Runs the program at `path` in `directory` with only `environment` (and
// PATH=/usr/bin:/bin) in its environment; standard input is /dev/null.
ToolResult RunProgram(const std::string& path, const std::vector<std::string>& arguments,
                      const std::string& directory, const std::vector<std::string>& environment);

// `isamtool run TABLE --network-mode 2 --station N`, fed one line at a time.
class SecondStation {
 public:
  SecondStation(const std::string& table, int station);
  ~SecondStation();
  SecondStation(const SecondStation&) = delete;
  SecondStation& operator=(const SecondStation&) = delete;

  // Sends one script line and answers the reply line ("" when none came
  // within 10 seconds).
  std::string Do(const std::string& line);
  // Sends one script line without waiting for its reply.
  void Send(const std::string& line);
  // The next reply line ("" when none came within 10 seconds).
  std::string Answer();
  // Ends the script; the exit code.
  int Finish();

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string pending_;
};

}  // namespace hostcheck_testing
