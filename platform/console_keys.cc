#include "platform/console_keys.h"

#include <cstdlib>

#include "platform/console_cp437.h"

namespace platform {
namespace {

constexpr std::size_t kMaxSequence = 16;

// Scan code of a cursor or function key named by the final byte of a CSI or
// SS3 sequence; 0 when the byte names none.
uint8_t LetterKey(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return kScanUp;
    case 'B':
      return kScanDown;
    case 'C':
      return kScanRight;
    case 'D':
      return kScanLeft;
    case 'H':
      return kScanHome;
    case 'F':
      return kScanEnd;
    case 'P':
      return kScanF1;
    case 'Q':
      return kScanF1 + 1;
    case 'R':
      return kScanF1 + 2;
    case 'S':
      return kScanF1 + 3;
    case 'Z':
      return kScanShiftTab;
    default:
      return 0;
  }
}

// Scan code of "CSI n ~".
uint8_t TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return kScanHome;
    case 2:
      return kScanInsert;
    case 3:
      return kScanDelete;
    case 4:
    case 8:
      return kScanEnd;
    case 5:
      return kScanPageUp;
    case 6:
      return kScanPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<uint8_t>(kScanF1 + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<uint8_t>(kScanF1 + n - 12);
    case 23:
      return kScanF11;
    case 24:
      return kScanF12;
    default:
      return 0;
  }
}

}  // namespace

int KeyDecoder::Take() {
  int key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Clear() {
  keys_.clear();
  state_ = State::kIdle;
  sequence_.clear();
}

void KeyDecoder::Timeout() {
  if (state_ == State::kEscape) keys_.push_back(kKeyEsc);
  state_ = State::kIdle;
  sequence_.clear();
}

void KeyDecoder::FinishCsi(uint8_t final_byte) {
  state_ = State::kIdle;
  std::string params = std::move(sequence_);
  sequence_.clear();
  if (!params.empty() && params[0] == '[') {
    // The Linux console's F1..F5: ESC [ [ A .. ESC [ [ E.
    if (final_byte >= 'A' && final_byte <= 'E')
      Extended(static_cast<uint8_t>(kScanF1 + final_byte - 'A'));
    return;
  }
  // A late answer to the terminal's cursor position query (ESC [ row ; col R)
  // is no key; F3 with modifiers has 1 before the ';'.
  if (final_byte == 'R' && params.find(';') != std::string::npos && std::atoi(params.c_str()) > 1) {
    return;
  }
  uint8_t scan = 0;
  if (final_byte == '~') {
    scan = TildeKey(std::atoi(params.c_str()));  // modifiers after ';' are ignored
  } else {
    scan = LetterKey(final_byte);
  }
  if (scan != 0) Extended(scan);
}

void KeyDecoder::FinishSs3(uint8_t final_byte) {
  state_ = State::kIdle;
  uint8_t scan = LetterKey(final_byte);
  if (scan != 0 && final_byte != 'Z') Extended(scan);
}

void KeyDecoder::Feed(uint8_t byte) {
  switch (state_) {
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
        sequence_.clear();
        return;
      }
      if (byte == 'O') {
        state_ = State::kSs3;
        return;
      }
      // Esc followed by another key (Alt+key, or Esc typed twice).
      keys_.push_back(kKeyEsc);
      state_ = State::kIdle;
      Feed(byte);
      return;
    case State::kCsi:
      if (byte >= 0x40 && byte <= 0x7E && !(byte == '[' && sequence_.empty())) {
        FinishCsi(byte);
      } else if (sequence_.size() < kMaxSequence) {
        sequence_ += static_cast<char>(byte);
      } else {
        state_ = State::kIdle;  // runaway sequence: drop it
        sequence_.clear();
      }
      return;
    case State::kSs3:
      FinishSs3(byte);
      return;
    case State::kUtf8:
      if ((byte & 0xC0) == 0x80) {
        utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
        if (--utf8_remaining_ == 0) {
          state_ = State::kIdle;
          if (auto cp437 = Cp437FromUnicode(utf8_value_)) keys_.push_back(*cp437);
        }
        return;
      }
      state_ = State::kIdle;  // broken character: drop it, take the byte afresh
      Feed(byte);
      return;
    case State::kIdle:
      break;
  }
  if (byte == 0x1B) {
    state_ = State::kEscape;
  } else if (byte == 0x7F) {
    keys_.push_back(8);
  } else if (byte < 0x80) {
    keys_.push_back(byte);
  } else if ((byte & 0xE0) == 0xC0) {
    state_ = State::kUtf8;
    utf8_value_ = byte & 0x1F;
    utf8_remaining_ = 1;
  } else if ((byte & 0xF0) == 0xE0) {
    state_ = State::kUtf8;
    utf8_value_ = byte & 0x0F;
    utf8_remaining_ = 2;
  } else if ((byte & 0xF8) == 0xF0) {
    state_ = State::kUtf8;
    utf8_value_ = byte & 0x07;
    utf8_remaining_ = 3;
  }
  // Other bytes (stray continuation bytes) are dropped.
}

}  // namespace platform
