// Times a program as a whole process: warm-up runs first, then the timed
// runs; prints the median, fastest and slowest wall time and the largest
// peak resident set of the timed runs.
//
//   bench_timed_run [--runs N] [--warmup W] [--output FILE] -- PROGRAM ARGS...
//
// The program's standard output goes to FILE (replaced on each run) or to
// /dev/null, so that the suite's programs run in line mode; standard input is
// /dev/null. A run that ends with an exit code other than 0 stops the
// measurement with exit code 1. Prints one line:
//
//   median_ms MIN_MS MAX_MS peak_rss_kb
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct RunResult {
  double millis = 0;
  long peak_rss_kb = 0;
};

// Starts the program with its output redirected and waits for it.
RunResult RunOnce(char** program, const char* output) {
  const auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (child == 0) {
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out = open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(126);
    execvp(program[0], program);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("wait4");
      std::exit(1);
    }
  }
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s ended with status %d\n", program[0],
                 WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    std::exit(1);
  }
  return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5, warmup = 1;
  const char* output = "/dev/null";
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") break;
    if (i + 1 >= argc) break;
    if (arg == "--runs") {
      runs = std::atoi(argv[++i]);
    } else if (arg == "--warmup") {
      warmup = std::atoi(argv[++i]);
    } else if (arg == "--output") {
      output = argv[++i];
    } else {
      break;
    }
  }
  if (i >= argc || std::string_view(argv[i]) != "--" || i + 1 >= argc || runs < 1 || warmup < 0) {
    std::fprintf(stderr,
                 "usage: bench_timed_run [--runs N] [--warmup W] [--output FILE] -- PROGRAM "
                 "ARGS...\n");
    return 2;
  }
  char** program = argv + i + 1;
  for (int w = 0; w < warmup; ++w) RunOnce(program, output);
  std::vector<double> times;
  long peak = 0;
  for (int r = 0; r < runs; ++r) {
    RunResult result = RunOnce(program, output);
    times.push_back(result.millis);
    peak = std::max(peak, result.peak_rss_kb);
  }
  std::sort(times.begin(), times.end());
  const double median =
      runs % 2 == 1 ? times[runs / 2] : (times[runs / 2 - 1] + times[runs / 2]) / 2;
  std::printf("%.3f %.3f %.3f %ld\n", median, times.front(), times.back(), peak);
  return 0;
}
