/*
 * Keeps a single status line by going back to its start with '\r' and writing over it: Start
 * forces the first drawing, later ones wait for enough steps and enough time, and Finish blanks
 * the line.
 */
#include "tools/isamtool/progress.h"

#include <algorithm>
#include <iostream>

#include "platform/env.h"
#include "platform/standard_error.h"

namespace isamtool {

namespace {
constexpr uint64_t kShowEveryMs = 200;
}

Progress::Progress() : out_(platform::StandardErrorIsTerminal() ? &std::cerr : nullptr) {}

void Progress::Start(std::string_view task, int64_t total) {
  if (out_ == nullptr) return;
  task_ = task;
  total_ = std::max<int64_t>(total, 0);
  last_done_ = 0;
  // The clock is read about once per thousandth of the task.
  step_ = std::max<int64_t>(total_ / 1000, 1);
  Show(0, true);
}

void Progress::Show(int64_t done, bool force) {
  last_done_ = done;
  const uint64_t now = platform::CurrentEnv()->MonotonicMillis();
  if (!force && now - last_shown_ms_ < kShowEveryMs) return;
  last_shown_ms_ = now;
  std::string line = "isamtool: " + task_;
  if (total_ > 0) line += " " + std::to_string(std::min<int64_t>(done * 100 / total_, 100)) + "%";
  // Blanks cover what a longer line left behind: with 32 characters shown and 28 to write, four
  // are added. width_ then becomes 28, without the blanks.
  std::string padding(width_ > line.size() ? width_ - line.size() : 0, ' ');
  *out_ << '\r' << line << padding << std::flush;
  width_ = line.size();
}

void Progress::Finish() {
  if (out_ == nullptr || width_ == 0) return;
  *out_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  width_ = 0;
}

}  // namespace isamtool
