// A program run in a real terminal: a detached tmux session with its own
// server (a socket name of its own, so that parallel tests never meet),
// keys sent with send-keys and the screen read back with capture-pane.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Skips the running test where tmux cannot be run.
#define SKIP_WITHOUT_TMUX()                                                         \
  if (!::console_testing::TmuxSession::Available()) {                               \
    GTEST_SKIP() << "tmux is not installed: the terminal tests need it to run the " \
                    "programs in a real terminal";                                  \
  }

namespace console_testing {

class TmuxSession {
 public:
  // Whether tmux can be run at all.
  static bool Available();

  // Starts an interactive shell (prompt "$ ") in a `columns` x `rows` pane
  // in `directory`.
  TmuxSession(int columns, int rows, const std::string& directory);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Types `command` and Enter into the shell.
  void Type(const std::string& command);
  // send-keys with tmux key names ("Escape", "C-c", "x").
  void SendKey(const std::string& key);
  // The visible screen, one string per row (trailing blanks cut).
  std::vector<std::string> Screen();
  // The screen with its history above it.
  std::vector<std::string> ScreenWithHistory();
  // The visible screen with colour escapes (capture-pane -e).
  std::vector<std::string> ScreenWithAttributes();
  // Gives the window a new size (the program in it gets SIGWINCH).
  void Resize(int columns, int rows);
  // A tmux format about the pane ("#{cursor_flag}"), without the line end.
  std::string Display(const std::string& format);
  // Waits until some visible row contains `text`; false after the timeout.
  bool WaitFor(const std::string& text,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  std::string Tmux(const std::string& arguments);
  std::vector<std::string> Capture(const std::string& options);

  std::string socket_;
};

}  // namespace console_testing
