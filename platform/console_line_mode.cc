#include "platform/console_line_mode.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/console_cp437.h"
#include "platform/stop_signals.h"

namespace platform {
namespace {

class LineModeDevice : public ConsoleDevice {
 public:
  LineModeDevice(int fd, bool monochrome) : fd_(fd), monochrome_(monochrome) {}

  bool line_mode() const override { return true; }
  bool color() const override { return !monochrome_; }
  int rows() const override { return 25; }
  bool cosmetic_pauses() const override { return false; }
  bool has_keyboard() const override { return false; }
  bool ReadInput(int, std::string*) override { return false; }

  void LineText(std::string_view text, bool line_end) override {
    // The programs end their lines through `line_end` only; a control byte
    // in a text comes from a name (a file name, a record's text) and is
    // shown in caret notation (BEL as ^G), so that it never rings, moves
    // back or overwrites what a log or a terminal shows. A tab moves only
    // forward and stays a tab.
    for (char c : text) {
      auto byte = static_cast<uint8_t>(c);
      if (byte == '\t') {
        pending_ += c;
      } else if (byte < 0x20 || byte == 0x7F) {
        pending_ += '^';
        pending_ += static_cast<char>(byte ^ 0x40);
      } else {
        AppendUtf8(pending_, Cp437ToUnicode(byte));
      }
    }
    if (!text.empty()) at_line_start_ = false;
    if (line_end) {
      pending_ += '\n';
      at_line_start_ = true;
      WritePending();
    }
  }

  void Restore() override {
    if (!at_line_start_) pending_ += '\n';
    at_line_start_ = true;
    WritePending();
  }

 private:
  // A write that fails (a closed pipe, a full disk) loses the output: it is
  // noted and everything after it is dropped, while the run goes on.
  void WritePending() {
    std::size_t done = 0;
    while (!lost_ && done < pending_.size()) {
      ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        lost_ = true;
        NoteOutputLost();
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    pending_.clear();
  }

  int fd_;
  bool monochrome_;
  bool at_line_start_ = true;
  bool lost_ = false;
  std::string pending_;
};

}  // namespace

std::unique_ptr<ConsoleDevice> MakeLineModeDevice(int fd, bool monochrome) {
  return std::make_unique<LineModeDevice>(fd, monochrome);
}

}  // namespace platform
