/*
 * Starts programs in child processes and collects their output, errors and exit status through
 * pipes and a temporary file. ExecLine prepares the argument and environment vectors before a fork
 * and performs the redirections and the exec in the child. RunProgram passes that to RunForked,
 * which reads the pipe to its end and then reaps the child. RunningProgram instead keeps the pipes
 * open between calls: its waiting methods and Finish gather text through ReadSome, and pid_ is
 * positive only while there is a child left to reap.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace startup_testing {

namespace {

// The argument and environment vectors of a program run, built before the
// fork so that the child only calls async-signal-safe functions.
class ExecLine {
 public:
  ExecLine(const std::string& path, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& environment) {
    if (environment.find("PATH") == environment.end()) env_strings_.push_back("PATH=/usr/bin:/bin");
    for (const auto& [name, value] : environment) env_strings_.push_back(name + "=" + value);
    // The pointers are taken once the string vector is complete, because a later push_back could
    // move the strings and leave them dangling. For the same reason a copy of this object would
    // still point into the original's strings.
    for (auto& s : env_strings_) envp_.push_back(s.data());
    envp_.push_back(nullptr);
    arg_strings_.push_back(path);
    arg_strings_.insert(arg_strings_.end(), args.begin(), args.end());
    for (auto& s : arg_strings_) argv_.push_back(s.data());
    argv_.push_back(nullptr);
  }

  // In the child: standard input from /dev/null, standard output to
  // `output`, standard error to `errors` unless it is -1, the descriptors in
  // `closed` closed, then the program in `directory`.
  [[noreturn]] void Exec(int output, const std::string& directory, int errors = -1,
                         const std::vector<int>& closed = {}) {
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, STDIN_FILENO);
    // The copy made by dup2 does not inherit close-on-exec, so standard output survives the exec
    // even when the pipe was opened with O_CLOEXEC.
    dup2(output, STDOUT_FILENO);
    close(output);
    if (errors >= 0) {
      dup2(errors, STDERR_FILENO);
      close(errors);
    }
    // The directory changes before the exec, so a relative program path is resolved against the
    // new directory. A failure here shows up to the caller as exit code 126, a failed exec as 127.
    if (chdir(directory.c_str()) != 0) _exit(126);
    // This has to follow the redirections, which would otherwise open descriptors 0 to 2 again.
    for (int fd : closed) close(fd);
    execve(argv_[0], argv_.data(), envp_.data());
    _exit(127);
  }

 private:
  std::vector<std::string> env_strings_;
  std::vector<std::string> arg_strings_;
  std::vector<char*> envp_;
  std::vector<char*> argv_;
};

// Translates a waitpid status: a normal exit with 3 gives exit_code 3, while death by SIGKILL (9)
// gives signal 9 and exit_code 128 + 9 = 137.
ProgramResult ResultOf(int status) {
  ProgramResult result;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
    result.exit_code = 128 + result.signal;
  }
  return result;
}

}  // namespace

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                         const std::string& directory,
                         const std::map<std::string, std::string>& environment,
                         const std::vector<int>& closed) {
  ExecLine line(path, args, environment);
  // Standard error goes to a file, read once the program has ended, so that
  // a program that writes much there cannot stall on a full pipe.
  std::FILE* errors = std::tmpfile();
  // Without a temporary file the value is -1, and Exec leaves standard error as the test's own.
  int errors_fd = errors != nullptr ? fileno(errors) : -1;
  ProgramResult result =
      RunForked([&](int output) { line.Exec(output, directory, errors_fd, closed); });
  if (errors != nullptr) {
    // The child wrote through a descriptor that shares its file offset with this one, so the
    // offset stands at the end of the text until it is rewound.
    std::rewind(errors);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, errors)) > 0) result.errors.append(buffer, n);
    std::fclose(errors);
  }
  return result;
}

RunningProgram::RunningProgram(const std::string& path, const std::vector<std::string>& args,
                               const std::string& directory,
                               const std::map<std::string, std::string>& environment,
                               bool capture_errors) {
  ExecLine line(path, args, environment);
  int out[2];
  // Close-on-exec keeps these descriptors out of other programs the test starts, where a stray
  // copy of the write end would hold back the end of the output.
  if (pipe2(out, O_CLOEXEC) != 0) return;
  fcntl(out[0], F_SETPIPE_SZ, 4096);
  int err[2] = {-1, -1};
  if (capture_errors && pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // An ignored signal stays ignored across exec, so a test process that ignores SIGPIPE would
    // otherwise pass that on to the program.
    for (int signal_number : {SIGPIPE, SIGTERM, SIGHUP, SIGQUIT}) signal(signal_number, SIG_DFL);
    close(out[0]);
    if (err[0] >= 0) close(err[0]);
    line.Exec(out[1], directory, err[1]);
  }
  // The parent must give up its copy of the write end, or reading would not reach an end after the
  // program exits.
  close(out[1]);
  from_child_ = out[0];
  if (err[1] >= 0) close(err[1]);
  errors_from_child_ = err[0];
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    // Finish reaps the killed child, so that no zombie remains. Streams it did not read to their
    // end are closed below.
    Finish();
  }
  if (from_child_ >= 0) close(from_child_);
  if (errors_from_child_ >= 0) close(errors_from_child_);
}

// Does one poll and at most one read per stream. The result speaks for the output stream alone: it
// can be false while captured standard error is still open, and true after a timeout that brought
// nothing.
bool RunningProgram::ReadSome(int timeout_ms) {
  if (from_child_ < 0 && errors_from_child_ < 0) return false;
  // poll skips a negative descriptor.
  pollfd fds[2] = {{from_child_, POLLIN, 0}, {errors_from_child_, POLLIN, 0}};
  int ready = poll(fds, 2, timeout_ms);
  if (ready < 0) return errno == EINTR && from_child_ >= 0;
  int* const streams[2] = {&from_child_, &errors_from_child_};
  std::string* const texts[2] = {&output_, &errors_};
  for (int i = 0; i < 2 && ready > 0; ++i) {
    // A hang-up also sets revents, so a stream without data or writers is read too, gets zero
    // bytes and is closed below.
    if (*streams[i] < 0 || fds[i].revents == 0) continue;
    char buffer[4096];
    ssize_t n = read(*streams[i], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // the end: closed, so that poll does not report it again
      close(*streams[i]);
      *streams[i] = -1;
      continue;
    }
    texts[i]->append(buffer, static_cast<std::size_t>(n));
  }
  return from_child_ >= 0;
}

bool RunningProgram::WaitForErrors(const std::string& text, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (errors_.find(text) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0 || errors_from_child_ < 0) return false;
    // The result is ignored because it turns false once the output ends, while standard error may
    // still bring the text. The loop checks errors_from_child_ itself.
    ReadSome(static_cast<int>(std::min<long long>(left, 100)));
  }
  return true;
}

bool RunningProgram::WaitForLines(std::size_t lines, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Lines are counted from the start of the output, not from the previous call, and an unfinished
  // last line does not count: "a\nb" holds one.
  while (static_cast<std::size_t>(std::count(output_.begin(), output_.end(), '\n')) < lines) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0 || !ReadSome(static_cast<int>(left))) return false;
  }
  return true;
}

void RunningProgram::WaitForQuiet(int quiet_ms, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::size_t before = output_.size();
    if (!ReadSome(quiet_ms)) return;
    if (output_.size() == before || std::chrono::steady_clock::now() >= deadline) return;
  }
}

void RunningProgram::Signal(int signal_number) {
  if (pid_ > 0) kill(pid_, signal_number);
}

void RunningProgram::CloseOutput() {
  if (from_child_ >= 0) close(from_child_);
  from_child_ = -1;
}

ProgramResult RunningProgram::Finish(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now())
        .count();
  };
  // Both streams are drained before the wait, since a program blocked on a full pipe could not
  // exit. The second loop takes over when the output has ended or was closed by CloseOutput.
  while (left() > 0 && ReadSome(static_cast<int>(std::min<long long>(left(), 100)))) {
  }
  while (left() > 0 && errors_from_child_ >= 0) {
    ReadSome(static_cast<int>(std::min<long long>(left(), 100)));
  }
  ProgramResult result;
  // A program that did not start, or was already finished, gives the default result with exit_code
  // -1 and empty texts.
  if (pid_ <= 0) return result;
  int status = 0;
  for (;;) {
    // Polling with WNOHANG and a 10 ms sleep lets the deadline apply even to a program that has
    // closed its streams but keeps running.
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) {
      pid_ = -1;
      return result;
    }
    if (left() <= 0) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Once reaped, the process id may be reused by the system; clearing it keeps Signal and the
  // destructor from hitting a stranger.
  pid_ = -1;
  result = ResultOf(status);
  result.output = output_;
  result.errors = errors_;
  return result;
}

ProgramResult RunForked(const std::function<void(int output)>& child_body) {
  ProgramResult result;
  int out[2];
  if (pipe(out) != 0) return result;
  pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    child_body(out[1]);
    // _exit skips the exit handlers and stdio buffers copied from the test process, which would
    // otherwise run or be written a second time.
    _exit(99);
  }
  close(out[1]);
  // Reading comes before waiting: a child with more output than the pipe holds would block, and
  // waitpid would not return.
  result.output = ReadToEnd(out[0]);
  close(out[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The output is set aside because assigning ResultOf's fresh result overwrites the whole
  // structure.
  std::string output = std::move(result.output);
  result = ResultOf(status);
  result.output = std::move(output);
  return result;
}

std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace startup_testing
