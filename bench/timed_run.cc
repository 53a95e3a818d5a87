// Times programs as whole processes: warm-up runs first, then the timed
// runs; prints for each program the median, fastest and slowest wall time
// and the largest peak resident set of its timed runs.
//
//   bench_timed_run [--runs N] [--warmup W] [--output FILE] -- PROGRAM ARGS...
//                   [--and [--output FILE] PROGRAM ARGS...]...
//
// Several programs are run in turn, one run of each per round, so that a
// machine that gets busier or quieter during the measurement weighs on all
// of them alike and their ratio stays fair.
//
// A program's standard output goes to its FILE (replaced on each run) or to
// /dev/null, so that the suite's programs run in line mode; standard input
// is /dev/null. A run that ends with an exit code other than 0 stops the
// measurement with exit code 1. Prints one line per program:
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

struct Program {
  const char* output = "/dev/null";
  std::vector<char*> argv;  // ends with nullptr
  std::vector<double> times;
  long peak = 0;
};

int Usage() {
  std::fprintf(stderr,
               "usage: bench_timed_run [--runs N] [--warmup W] [--output FILE] -- PROGRAM "
               "ARGS... [--and [--output FILE] PROGRAM ARGS...]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5, warmup = 1;
  const char* first_output = "/dev/null";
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
      first_output = argv[++i];
    } else {
      break;
    }
  }
  if (i >= argc || std::string_view(argv[i]) != "--" || runs < 1 || warmup < 0) return Usage();

  std::vector<Program> programs(1);
  programs.back().output = first_output;
  for (++i; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--and") {
      programs.emplace_back();
      if (i + 2 < argc && std::string_view(argv[i + 1]) == "--output") {
        programs.back().output = argv[i + 2];
        i += 2;
      }
      continue;
    }
    programs.back().argv.push_back(argv[i]);
  }
  for (Program& program : programs) {
    if (program.argv.empty()) return Usage();
    program.argv.push_back(nullptr);
  }

  for (int w = 0; w < warmup; ++w) {
    for (Program& program : programs) RunOnce(program.argv.data(), program.output);
  }
  for (int r = 0; r < runs; ++r) {
    for (Program& program : programs) {
      RunResult result = RunOnce(program.argv.data(), program.output);
      program.times.push_back(result.millis);
      program.peak = std::max(program.peak, result.peak_rss_kb);
    }
  }
  for (Program& program : programs) {
    std::vector<double>& times = program.times;
    std::sort(times.begin(), times.end());
    const double median =
        runs % 2 == 1 ? times[runs / 2] : (times[runs / 2 - 1] + times[runs / 2]) / 2;
    std::printf("%.3f %.3f %.3f %ld\n", median, times.front(), times.back(), program.peak);
  }
  return 0;
}
