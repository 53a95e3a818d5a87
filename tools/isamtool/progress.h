// Progress of a long command (a check or a repair of a large board) for a
// sysop at a terminal: one line on standard error, "isamtool: TASK N%",
// rewritten in place at most five times a second and cleared at the end.
// When standard error is not a terminal nothing is written at all, so that
// scripts and logs see only the command's findings.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace isamtool {

class Progress {
 public:
  // Shows on standard error when it is a terminal.
  Progress();
  // Shows on `out`; null shows nothing.
  explicit Progress(std::ostream* out) : out_(out) {}
  ~Progress() { Finish(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // A new task of `total` steps (0 when the steps cannot be counted: the
  // task is shown without a percentage).
  void Start(std::string_view task, int64_t total);
  // `done` steps of the task are done.
  void Advance(int64_t done) {
    if (out_ != nullptr && done - last_done_ >= step_) Show(done, false);
  }
  // Clears the line.
  void Finish();

 private:
  void Show(int64_t done, bool force);

  std::ostream* out_ = nullptr;
  std::string task_;
  int64_t total_ = 0;
  int64_t last_done_ = 0;
  int64_t step_ = 1;  // steps between looks at the clock
  uint64_t last_shown_ms_ = 0;
  std::size_t width_ = 0;  // characters on the line now
};

}  // namespace isamtool
