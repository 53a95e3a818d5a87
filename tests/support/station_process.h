// A station in its own process: `isamtool run` on a table, driven line by
// line through pipes, so that tests can interleave the operations of
// several stations and see each answer as it comes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace testing_support {

class StationProcess {
 public:
  // Starts `isamtool run TABLE ARGUMENTS...`.
  StationProcess(const std::string& table, const std::vector<std::string>& arguments);
  // Forks a station that runs `serve` on the ends of its two pipes (script
  // lines come on `in`, answers go to `out`) and then exits. The fork must
  // come before this process opens any table, so that the station shares
  // none of its open files and locks.
  explicit StationProcess(const std::function<void(int in, int out)>& serve);
  ~StationProcess();
  StationProcess(const StationProcess&) = delete;
  StationProcess& operator=(const StationProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Sends one script line.
  void Send(const std::string& line);
  // The next answer line; "" when none came within `timeout_ms` or the
  // process ended.
  std::string Answer(int timeout_ms = 10000);
  // Sends a line and waits for its answer.
  std::string Do(const std::string& line, int timeout_ms = 10000) {
    Send(line);
    return Answer(timeout_ms);
  }
  // Closes standard input, reads what the process still writes (so that it
  // never meets a full or closed pipe) and waits for the exit; the exit
  // code, -1 when the process did not exit normally.
  int Finish();
  // Ends the process at once, as a crash would (SIGKILL), and reaps it.
  void Kill();
  // Sends `signal_number` to the process.
  void Signal(int signal_number);

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string pending_;
};

// Runs `isamtool ARGUMENTS` with `input` on standard input to the end;
// returns the exit code and leaves standard output in `*output`.
int RunIsamtool(const std::vector<std::string>& arguments, const std::string& input,
                std::string* output);

// Like RunIsamtool, but ends the process with SIGKILL `kill_after_ms`
// after its start, as a crash would; `*output` holds what it answered
// until then.
void RunIsamtoolAndKill(const std::vector<std::string>& arguments, const std::string& input,
                        int kill_after_ms, std::string* output);

// Runs `isamtool ARGUMENTS` with standard input empty; its exit code (-1
// when it did not exit normally), standard output and standard error.
startup_testing::ProgramResult RunIsamtool(const std::vector<std::string>& arguments);

}  // namespace testing_support
