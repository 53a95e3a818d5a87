/*
 * Drives a terminal through the tmux command line: the session calls build arguments, Tmux adds
 * the session's own socket name, and RunCommand passes the line to the shell and collects its
 * standard output. The constructor starts the server and waits for a prompt, and the destructor
 * kills the server. The error output of tmux is discarded.
 */
#include "tests/support/tmux_session.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <thread>

namespace console_testing {
namespace {

// Makes one shell word of any text: a single quote inside closes the quoting, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string quoted = "'";
  for (char c : s) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t end = line.find_last_not_of(' ');
    // A row of blanks alone becomes an empty string and is not dropped, so indexes still match
    // screen rows.
    lines.push_back(end == std::string::npos ? std::string() : line.substr(0, end + 1));
  }
  return lines;
}

}  // namespace

bool TmuxSession::Available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

TmuxSession::TmuxSession(int columns, int rows, const std::string& directory) {
  static std::atomic<int> counter{0};
  // The process id separates test processes, the counter separates sessions within one.
  socket_ = "wctest-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  // An empty configuration file keeps the user's tmux settings out, and with the status line off
  // no row is taken from the pane.
  Tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
       " -c " + Quote(directory) +
       " \"env -u TMUX PS1='$ ' LANG=C.UTF-8 bash --norc --noprofile\" \\; set-option -g status "
       "off");
  WaitFor("$");
}

TmuxSession::~TmuxSession() { Tmux("kill-server"); }

std::string TmuxSession::Tmux(const std::string& arguments) {
  return RunCommand("tmux -u -L " + socket_ + " " + arguments + " 2>/dev/null");
}

void TmuxSession::Type(const std::string& command) {
  // With -l the text is typed literally even if it spells a key name; Enter needs its own call
  // without -l to act as a key.
  Tmux("send-keys -l " + Quote(command));
  Tmux("send-keys Enter");
}

void TmuxSession::Resize(int columns, int rows) {
  Tmux("resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

void TmuxSession::SendKey(const std::string& key) { Tmux("send-keys " + key); }

std::vector<std::string> TmuxSession::Capture(const std::string& options) {
  return Lines(Tmux("capture-pane -p " + options));
}

std::string TmuxSession::Display(const std::string& format) {
  std::string value = Tmux("display-message -p " + Quote(format));
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

std::vector<std::string> TmuxSession::Screen() { return Capture(""); }
std::vector<std::string> TmuxSession::ScreenWithHistory() { return Capture("-S -"); }
std::vector<std::string> TmuxSession::ScreenWithAttributes() { return Capture("-e"); }

bool TmuxSession::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // A timeout of zero or less returns false without reading the screen.
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& line : Screen()) {
      if (line.find(text) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace console_testing
