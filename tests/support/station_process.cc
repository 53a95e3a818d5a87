/*
 * Runs the tool at WC_ISAMTOOL_PATH, or a function in a forked copy of the test, with pipes on its
 * input and output. StationProcess serves conversations: Send writes a line, Answer returns the
 * next one received, and Finish closes the input, drains the output and reaps the process. Drive
 * serves one-shot runs, feeding the whole input from a thread while the caller's thread collects
 * output, optionally up to a kill. Both spawn the tool through Spawn and get the exit code from
 * Reap.
 */
#include "tests/support/station_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

extern char** environ;

namespace testing_support {
namespace {

// A station killed while a test writes to it must not end the test.
const bool kPipeSignalIgnored = [] {
  // With the signal ignored, writing to a dead child returns an error instead, which ends the
  // write loops in Send and Drive.
  signal(SIGPIPE, SIG_IGN);
  return true;
}();

// Standard error is the test's, or `errors` when it is not negative.
pid_t Spawn(const std::vector<std::string>& arguments, int* to_child, int* from_child,
            int errors = -1) {
  int in_pipe[2];
  int out_pipe[2];
  // Close-on-exec keeps a tool spawned later from inheriting the test's ends of this pipe. A stray
  // copy of the write end would stop this child from seeing the end of its input.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return -1;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicated descriptors 0 and 1 lose the close-on-exec flag, so they are what the tool
  // keeps of the pipes.
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  if (errors >= 0) posix_spawn_file_actions_adddup2(&actions, errors, 2);
  std::vector<std::string> argv_strings;
  argv_strings.push_back(WC_ISAMTOOL_PATH);
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken after the last string is in place, since growth of the vector could move
  // the strings.
  for (std::string& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, WC_ISAMTOOL_PATH, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends are closed here so that the test sees the end of the output when the child
  // exits.
  close(in_pipe[0]);
  close(out_pipe[1]);
  *to_child = in_pipe[1];
  *from_child = out_pipe[0];
  return pid;
}

// An exit with code 3 gives 3. Death by a signal gives -1, unlike ProgramResult's 128 plus the
// signal number.
int Reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

StationProcess::StationProcess(const std::string& table,
                               const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"run", table};
  all.insert(all.end(), arguments.begin(), arguments.end());
  pid_ = Spawn(all, &to_child_, &from_child_);
}

StationProcess::StationProcess(const std::function<void(int in, int out)>& serve) {
  int in_pipe[2];
  int out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // There is no exec in this child, so close-on-exec does not help: holding its own copy of the
    // write end, it would wait for input forever instead of reaching the end.
    close(in_pipe[1]);
    close(out_pipe[0]);
    serve(in_pipe[0], out_pipe[1]);
    // _exit does not flush stdio, so `serve` must have flushed any buffered answers before it
    // returns.
    _exit(0);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  to_child_ = in_pipe[1];
  from_child_ = out_pipe[0];
}

StationProcess::~StationProcess() {
  if (pid_ > 0) Finish();
}

void StationProcess::Send(const std::string& line) {
  if (to_child_ < 0) return;
  std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    // A pipe may accept part of the text, so the loop continues from the bytes already written. On
    // an error the rest of the line is dropped without a report.
    ssize_t n = write(to_child_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Keeps bytes beyond the first newline for later calls: if "A\nB\nC" arrives, this call returns
// "A", the next returns "B" without polling, and "C" waits for its newline. Buffered lines can
// still be fetched after the process has ended. An empty answer line looks the same as a timeout.
std::string StationProcess::Answer(int timeout_ms) {
  for (;;) {
    std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    if (from_child_ < 0) return "";
    pollfd fd = {from_child_, POLLIN, 0};
    // The timeout applies to each wait, so the arrival of part of a line starts it anew.
    int ready = poll(&fd, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return "";
    char buffer[4096];
    ssize_t n = read(from_child_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

int StationProcess::Finish() {
  if (pid_ <= 0) return -1;
  // Closing the input first matters: a station that reads until the end of its script would
  // otherwise keep running, and the drain below would not end.
  if (to_child_ >= 0) close(to_child_);
  to_child_ = -1;
  if (from_child_ >= 0) {
    // Answers not yet fetched from the pipe are discarded; those already in pending_ stay.
    startup_testing::ReadToEnd(from_child_);
    close(from_child_);
  }
  from_child_ = -1;
  int code = Reap(pid_);
  pid_ = -1;
  return code;
}

void StationProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  // Finish does the closing and reaping; its exit code, -1 for a killed process, is dropped.
  Finish();
}

void StationProcess::Signal(int signal_number) {
  if (pid_ > 0) kill(pid_, signal_number);
}

namespace {

// Feeds `input` to the child, collects its output until it ends or
// `kill_after_ms` (when not negative) has passed, then reaps it.
int Drive(const std::vector<std::string>& arguments, const std::string& input, int kill_after_ms,
          std::string* output, int errors = -1) {
  int to_child = -1;
  int from_child = -1;
  pid_t pid = Spawn(arguments, &to_child, &from_child, errors);
  if (pid <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kill_after_ms);
  // The input goes in from its own thread, so that a long script cannot
  // stall against a child whose output is not being read.
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(to_child, input.data() + done, input.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // Closing the pipe is how the child learns that its input is complete.
    close(to_child);
  });
  output->clear();
  char buffer[4096];
  bool killed = false;
  for (;;) {
    // A negative limit skips this block, and the deadline goes unused. After the kill the block is
    // skipped too, and the loop goes on reading what the child left in the pipe until its end.
    if (kill_after_ms >= 0 && !killed) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      pollfd fd = {from_child, POLLIN, 0};
      if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) == 0) {
        kill(pid, SIGKILL);
        killed = true;
        continue;
      }
    }
    ssize_t n = read(from_child, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output->append(buffer, static_cast<std::size_t>(n));
  }
  // The thread captures locals by reference and so must end before they go. If the child died with
  // input left over, its write fails and it stops.
  writer.join();
  close(from_child);
  return Reap(pid);
}

}  // namespace

int RunIsamtool(const std::vector<std::string>& arguments, const std::string& input,
                std::string* output) {
  return Drive(arguments, input, -1, output);
}

void RunIsamtoolAndKill(const std::vector<std::string>& arguments, const std::string& input,
                        int kill_after_ms, std::string* output) {
  Drive(arguments, input, kill_after_ms, output);
}

startup_testing::ProgramResult RunIsamtool(const std::vector<std::string>& arguments) {
  startup_testing::ProgramResult result;
  // A file rather than a pipe, so that much on standard error cannot stall
  // the tool while its output is read.
  std::FILE* errors = std::tmpfile();
  result.exit_code = Drive(arguments, "", -1, &result.output, errors ? fileno(errors) : -1);
  if (errors != nullptr) {
    // The tool's writes advanced the file offset shared with this stream. Rewinding moves it back,
    // and ReadToEnd then reads the descriptor directly.
    std::rewind(errors);
    result.errors = startup_testing::ReadToEnd(fileno(errors));
    std::fclose(errors);
  }
  return result;
}

}  // namespace testing_support
