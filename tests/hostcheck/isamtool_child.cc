/*
 * Starts child processes on close-on-exec pipes, gathers their standard output and turns their end
 * into an exit code. The one-shot calls give the child an empty input, then hand its pid and the
 * read end to Collect, which reads to end of file before it waits. SecondStation keeps both pipe
 * ends open between calls and holds output beyond the first newline in pending_ for the next
 * Answer. Finish closes the input, drains the output and reaps, in that order; the destructor runs
 * it if the test has not.
 */
#include "tests/hostcheck/isamtool_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace hostcheck_testing {
namespace {

// A child that ended early must not end the test through SIGPIPE.
const bool kPipeSignalIgnored = [] {
  signal(SIGPIPE, SIG_IGN);
  return true;
}();

// Starts isamtool with its standard input and output on pipes.
pid_t Spawn(const std::vector<std::string>& arguments, int* to_child, int* from_child) {
  int in_pipe[2];
  int out_pipe[2];
  // Close-on-exec keeps a later child from inheriting the write end of a station's input, which
  // would hold that input open after Finish closes it. The copies made as 0 and 1 in the child
  // lose the flag.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return -1;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  std::vector<std::string> strings = {WC_ISAMTOOL_PATH};
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  // Points into `strings`, which therefore must not change until the spawn is done.
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, WC_ISAMTOOL_PATH, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // If the parent kept the child's write end, its own reads would never reach end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  *to_child = in_pipe[1];
  *from_child = out_pipe[0];
  return pid;
}

int Reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads `from` to its end, then reaps `pid`.
ToolResult Collect(pid_t pid, int from) {
  ToolResult result;
  char buffer[4096];
  // Reading comes before waiting: a child with more output than the pipe holds would block, and
  // waitpid with it.
  while (true) {
    ssize_t n = read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(from);
  result.exit_code = Reap(pid);
  return result;
}

}  // namespace

ToolResult RunProgram(const std::string& path, const std::vector<std::string>& arguments,
                      const std::string& directory, const std::vector<std::string>& environment) {
  std::vector<std::string> strings = {path};
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> variables = {"PATH=/usr/bin:/bin"};
  variables.insert(variables.end(), environment.begin(), environment.end());
  // Both pointer arrays are built before the fork, so the child has only system calls left to
  // make.
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    int null_input = open("/dev/null", O_RDONLY);
    // 126 stands for a failed setup and 127 for a failed execve; _exit leaves the parent's
    // buffered output and exit handlers alone.
    if (null_input < 0 || dup2(null_input, 0) < 0 || dup2(out[1], 1) < 0) _exit(126);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return {};
  }
  return Collect(pid, out[0]);
}

ToolResult RunIsamtool(const std::vector<std::string>& arguments) {
  int to_child = -1;
  int from_child = -1;
  pid_t pid = Spawn(arguments, &to_child, &from_child);
  // A failed pipe leaves both ends at -1, a failed spawn leaves both open, so each is tested by
  // itself.
  if (to_child >= 0) close(to_child);
  if (pid < 0) {
    if (from_child >= 0) close(from_child);
    return {};
  }
  return Collect(pid, from_child);
}

SecondStation::SecondStation(const std::string& table, int station) {
  pid_ = Spawn({"run", table, "--network-mode", "2", "--station", std::to_string(station)},
               &to_child_, &from_child_);
}

SecondStation::~SecondStation() {
  if (pid_ > 0) Finish();
}

void SecondStation::Send(const std::string& line) {
  std::string text = line + "\n";
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = write(to_child_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string SecondStation::Do(const std::string& line) {
  Send(line);
  return Answer();
}

std::string SecondStation::Answer() {
  if (from_child_ < 0) return "";
  while (true) {
    // One read may bring "a\nb\n": "a" is answered now, "b" by the next call without polling.
    std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string answer = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return answer;
    }
    pollfd poll_fd{from_child_, POLLIN, 0};
    // The 10 seconds start anew with each piece read; an unfinished line stays in pending_.
    int ready = poll(&poll_fd, 1, 10000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return "";
    char buffer[512];
    ssize_t n = read(from_child_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

int SecondStation::Finish() {
  if (pid_ <= 0) return -1;
  close(to_child_);
  char buffer[512];
  while (true) {  // what it still writes, so that it never meets a closed pipe
    ssize_t n = read(from_child_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
  }
  close(from_child_);
  to_child_ = from_child_ = -1;
  int code = Reap(pid_);
  pid_ = -1;
  return code;
}

}  // namespace hostcheck_testing
