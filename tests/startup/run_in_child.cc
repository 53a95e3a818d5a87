/*
 * Forks, runs the body in the child on a line-mode console that writes to a pipe, and collects
 * that text and the exit status in the parent.
 */
#include "tests/startup/run_in_child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/console.h"
#include "platform/console_line_mode.h"

namespace startup_testing {

ProgramResult RunInChild(const std::function<void()>& body) {
  ProgramResult result;
  int out[2];
  if (pipe(out) != 0) return result;
  pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    auto* console = new platform::Console(platform::MakeLineModeDevice(out[1], false));
    platform::SetCurrentConsole(console);
    std::atexit([] { platform::CurrentConsole().Shutdown(); });
    body();
    // Reached only if the body returns instead of exiting; 99 marks that case.
    _exit(99);
  }
  // While the parent holds this end open, read never reports the end of the output.
  close(out[1]);
  char buffer[4096];
  for (;;) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
  return result;
}

}  // namespace startup_testing
