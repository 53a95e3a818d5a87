// Turns the bytes that a terminal sends for keystrokes into PC key codes.
//
// Plain keys give their code page 437 code (UTF-8 input is translated; a
// character without a code page 437 byte is dropped). Extended keys (arrows,
// Home, End, Insert, Delete, Page Up/Down, F1..F12, Shift-Tab) give 0 followed
// by the PC scan code, as the BIOS reports them. Delete (7F) gives backspace
// (8). Esc is ambiguous: it also starts escape sequences, so a lone Esc stays
// pending until the caller reports that nothing followed within a short wait
// (Timeout), and only then gives 27.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace platform {

// PC scan codes of the extended keys.
enum ScanCode : uint8_t {
  kScanShiftTab = 15,
  kScanF1 = 59,
  kScanF10 = 68,
  kScanHome = 71,
  kScanUp = 72,
  kScanPageUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPageDown = 81,
  kScanInsert = 82,
  kScanDelete = 83,
  kScanF11 = 133,
  kScanF12 = 134,
};

inline constexpr int kKeyEsc = 27;

class KeyDecoder {
 public:
  void Feed(uint8_t byte);
  // Nothing more arrived: a pending lone Esc becomes 27, an unfinished
  // sequence or UTF-8 character is dropped.
  void Timeout();
  // A sequence (or UTF-8 character) has started and is not complete yet.
  bool pending() const { return state_ != State::kIdle; }

  bool empty() const { return keys_.empty(); }
  int Take();  // the next key code; call only when !empty()
  void Clear();

 private:
  enum class State { kIdle, kEscape, kCsi, kSs3, kUtf8 };
  void Extended(uint8_t scan) {
    keys_.push_back(0);
    keys_.push_back(scan);
  }
  void FinishCsi(uint8_t final_byte);
  void FinishSs3(uint8_t final_byte);

  State state_ = State::kIdle;
  std::string sequence_;  // bytes after ESC [ (parameters)
  char32_t utf8_value_ = 0;
  int utf8_remaining_ = 0;
  std::deque<int> keys_;
};

}  // namespace platform
