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
  std::string errors;  // standard error (RunProgram, or RunningProgram capturing it)
  int signal = 0;      // the signal that ended it; 0 when it exited
};

// Runs `path` with `args` in `directory`. The environment holds only PATH
// (/usr/bin:/bin unless `environment` names it) and `environment`; standard
// input is /dev/null. The descriptors in `closed` (of 0, 1 and 2) are
// closed when the program starts.
ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                         const std::string& directory,
                         const std::map<std::string, std::string>& environment = {},
                         const std::vector<int>& closed = {});

// A program started as RunProgram starts one, watched while it runs: its
// output is read as it comes, it can be sent signals, and the read end of
// its output pipe can be closed under it. The pipe holds one page (4 KiB),
// so the program cannot get far ahead of what the test has read. The
// program starts with SIGPIPE, SIGTERM, SIGHUP and SIGQUIT at their
// defaults, whatever the test process does with them. Its standard error is
// the test's, or with `capture_errors` a pipe read beside the output.
class RunningProgram {
 public:
  RunningProgram(const std::string& path, const std::vector<std::string>& args,
                 const std::string& directory,
                 const std::map<std::string, std::string>& environment = {},
                 bool capture_errors = false);
  // Kills (SIGKILL) and reaps a program that is still running.
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool started() const { return pid_ > 0; }
  // Reads until the output holds `lines` complete lines; false when the
  // output ended or `timeout_ms` passed first.
  bool WaitForLines(std::size_t lines, int timeout_ms = 60000);
  // Reads until nothing more has come for `quiet_ms`: the program is
  // waiting for something (or has ended).
  void WaitForQuiet(int quiet_ms, int timeout_ms = 60000);
  // Reads until the captured standard error holds `text`; false when the
  // program ended or `timeout_ms` passed first.
  bool WaitForErrors(const std::string& text, int timeout_ms = 60000);
  const std::string& output() const { return output_; }
  const std::string& errors() const { return errors_; }
  void Signal(int signal_number);
  // Closes the read end: from now on the program's writes fail (EPIPE).
  void CloseOutput();
  // Reads the rest of the output (unless it was closed) and of the captured
  // standard error and reaps the program; one that has not ended after
  // `timeout_ms` is killed (SIGKILL).
  ProgramResult Finish(int timeout_ms = 120000);

 private:
  // Reads what arrives within `timeout_ms` on the output and the captured
  // standard error; false once both have ended.
  bool ReadSome(int timeout_ms);

  int pid_ = -1;
  int from_child_ = -1;
  int errors_from_child_ = -1;
  std::string output_;
  std::string errors_;
};

// Forks; the child runs `child_body` with the write end of a pipe and exits
// with 99 if the body returns. Answers the child's exit code and all it
// wrote to the pipe.
ProgramResult RunForked(const std::function<void(int output)>& child_body);

// Everything that can still be read from `fd`, up to its end (or a read
// error); `fd` stays open.
std::string ReadToEnd(int fd);

}  // namespace startup_testing
