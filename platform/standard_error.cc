/*
 * Fills closed standard descriptors and writes report lines to standard error. A line goes into
 * one shared list while both outputs are terminals and the console is not in line mode; otherwise
 * it is written at once. FlushStandardError later writes the list in order and empties it.
 */
#include "platform/standard_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/env.h"

namespace platform {
namespace {

std::vector<std::string>& WaitingLines() {
  // Never destroyed: the console's exit handler may still need it.
  static auto* lines = new std::vector<std::string>;
  return *lines;
}

std::string ProgramName() {
  std::string path = Env::Default()->ProgramPath();
  std::size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void WriteLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    // Only EBADF means closed; an fcntl that fails otherwise leaves the descriptor alone.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open by now, so open answers this one.
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened == fd) continue;
    if (opened >= 0) close(opened);
    std::_Exit(1);
  }
}

void ReportToStandardError(std::string_view line) {
  std::string text = ProgramName() + ": " + std::string(line) + "\n";
  if (::isatty(STDOUT_FILENO) && ::isatty(STDERR_FILENO) && !CurrentConsole().line_mode()) {
    WaitingLines().push_back(std::move(text));
    return;
  }
  WriteLine(text);
}

void FlushStandardError() {
  for (const std::string& line : WaitingLines()) WriteLine(line);
  WaitingLines().clear();
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

}  // namespace platform
