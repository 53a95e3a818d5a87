// The text console: the PC screen and keyboard as the programs see them.
//
// Every operation works on an in-memory screen model (console_screen.h), so
// tests can read the screen cell by cell. A program's console (OpenConsole)
// shows the model on the terminal when standard output is one; otherwise it
// runs in line mode: line output goes to standard output as UTF-8 lines,
// nothing else is shown, no key is ever waiting and cosmetic pauses are
// skipped. A test's console (the constructor taking rows) shows nothing and
// takes its keys from PushInput / ScheduleInput.
//
// A lone Esc is told from the start of an escape sequence by a short wait
// for more bytes: ESCDELAY milliseconds, as ncurses reads it, 100 by default.
//
// Ctrl-C is Ctrl-Break: it is noted when it arrives, and the next keyboard
// read writes "^C" and a line end and ends the program with exit code 255.
// A stop request (SIGTERM, SIGHUP, SIGQUIT; stop_signals.h) ends the waits:
// WaitMilliseconds and a GetKey that would wait for a key (it answers Esc).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console_device.h"
#include "platform/console_keys.h"
#include "platform/console_screen.h"
#include "platform/text.h"

namespace platform {

enum class Display { kColor, kMonochrome };

class MemoryConsoleDevice;

class Console {
 public:
  // A console that shows nothing: `rows` rows, keys only from PushInput and
  // ScheduleInput.
  Console(int rows, Display display);
  explicit Console(std::unique_ptr<ConsoleDevice> device);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  ScreenModel& screen() { return screen_; }
  const ScreenModel& screen() const { return screen_; }
  bool line_mode() const { return device_->line_mode(); }
  bool color() const { return device_->color(); }

  // --- Screen --------------------------------------------------------------
  void PutText(std::string_view text, int row, int column, uint8_t attribute) {
    screen_.PutText(text, row, column, attribute);
  }
  void PutRepeated(int count, uint8_t character, int row, int column, uint8_t attribute) {
    screen_.PutRepeated(count, character, row, column, attribute);
  }
  void PaintAttribute(int count, int row, int column, uint8_t attribute) {
    screen_.PaintAttribute(count, row, column, attribute);
  }
  void SetOutputWindow(int left, int top, int right, int bottom) {
    screen_.SetOutputWindow(left, top, right, bottom);
  }
  void ClearOutputWindow() { screen_.ClearOutputWindow(); }
  void SetCursorPos(int column, int row) { screen_.SetCursorPos(column, row); }
  int CursorColumn() const { return screen_.CursorColumn(); }
  int CursorRow() const { return screen_.CursorRow(); }
  void LineOutput(std::string_view text, bool line_end);
  int ScreenRows() const { return screen_.rows(); }
  uint8_t CurrentAttribute() const { return screen_.current_attribute(); }
  void SetCurrentAttribute(uint8_t attribute) { screen_.set_current_attribute(attribute); }
  uint8_t ColorOrMono(uint8_t color_attribute, uint8_t mono_attribute) const {
    return color() ? color_attribute : mono_attribute;
  }
  void HideCursor() { cursor_visible_ = false; }
  void RestoreCursor() { cursor_visible_ = true; }
  bool cursor_visible() const { return cursor_visible_; }

  // Shows what changed on the terminal now (drawing is otherwise done when
  // the program waits or polls the keyboard, at most every few
  // milliseconds).
  void Flush();

  // --- Keyboard ----------------------------------------------------------
  // True when a key can be read at once (also after a Ctrl-Break); never
  // waits beyond the short wait that tells a lone Esc from a sequence.
  bool KeyWaiting();
  // The next key code; 0 then the scan code for an extended key. Waits for
  // a key when none is waiting (without a keyboard it answers 0 at once).
  // After a Ctrl-Break it ends the program (see above).
  int GetKey();
  // Keys can arrive at all.
  bool has_keyboard() const;
  // Waits until input arrives or `timeout_ms` passes; false when no key is
  // waiting afterwards.
  bool WaitForKey(int timeout_ms);
  // What Ctrl-C does: notes a Ctrl-Break for the next keyboard read.
  static void RequestBreak();
  static bool break_requested();

  // --- Waits -------------------------------------------------------------
  // Waits about that long (a sleep, skipped only when a stop is requested).
  void WaitMilliseconds(uint32_t milliseconds);
  // A pause that only lets a person read the screen: skipped in line mode
  // and on a test's console.
  void CosmeticPause(uint32_t milliseconds);

  // --- Test hooks --------------------------------------------------------
  // Bytes as a terminal sends them, already typed (a test's console only).
  void PushInput(std::string_view bytes);
  // Bytes that arrive when the program next waits for a key.
  void ScheduleInput(std::string_view bytes);
  // Bytes that arrive `after_ms` into a wait (the wait for the rest of an
  // escape sequence included): a wait shorter than that does not see them.
  void ScheduleInput(std::string_view bytes, int after_ms);

  // Line output from here on changes the screen model only and is not
  // printed in line mode (text at a fixed place, such as a status note).
  class QuietLineOutput {
   public:
    explicit QuietLineOutput(Console& console) : console_(console), was_(console.quiet_) {
      console_.quiet_ = true;
    }
    ~QuietLineOutput() { console_.quiet_ = was_; }
    QuietLineOutput(const QuietLineOutput&) = delete;
    QuietLineOutput& operator=(const QuietLineOutput&) = delete;

   private:
    Console& console_;
    bool was_;
  };

  // Gives the terminal back (once; later calls do nothing).
  void Shutdown();

 private:
  void ReadAvailable(int timeout_ms);
  void FeedBytes(const std::string& bytes);
  [[noreturn]] void HandleBreak();

  std::unique_ptr<ConsoleDevice> device_;
  MemoryConsoleDevice* memory_ = nullptr;  // device_ when it is a test's device
  ScreenModel screen_;
  KeyDecoder decoder_;
  bool cursor_visible_ = true;
  bool quiet_ = false;
  bool shut_down_ = false;
  uint64_t last_present_ms_ = 0;
  int escape_wait_ms_;
};

// How long a lone Esc waits for the rest of an escape sequence when ESCDELAY
// does not say: short enough that Esc feels immediate, long enough for the
// bytes of an arrow key that a slow link delivers apart.
inline constexpr int kDefaultEscapeDelayMs = 100;
// The wait that ESCDELAY (milliseconds, as ncurses reads it) asks for;
// kDefaultEscapeDelayMs when it is unset or not a number.
int EscapeDelayMs(const std::optional<std::string>& value);

// The program's console. Until OpenConsole (or SetCurrentConsole) it is a
// 25-row monochrome test console, so that code run inside tests has one.
Console& CurrentConsole();
// Installs `console` (tests); null puts back the built-in one.
void SetCurrentConsole(Console* console);

// Brings up the program's console: the terminal when standard output is one
// and can be driven and has at least `min_rows` rows (the fewest that the
// program's screen can use), otherwise line mode (a terminal that is too
// small says so on standard error). Sets LC_CTYPE from the environment. Installs it as
// CurrentConsole, takes Ctrl-C as Ctrl-Break, installs the stop handlers and makes sure the
// terminal is given back at every exit.
void OpenConsole(int min_rows = 25);

// Ends the program through the normal exit path (exit handlers run: the
// engine closes its tables, the console gives the terminal back) with
// FinalExitCode(exit_code): a run told to stop, or that lost its output,
// does not end with 0.
[[noreturn]] void ExitProgram(int exit_code);

// The console kit's operations on CurrentConsole().
inline void PutText(std::string_view text, int row, int column, uint8_t attribute) {
  CurrentConsole().PutText(text, row, column, attribute);
}
template <std::size_t Max>
void PutText(const Text<Max>& text, int row, int column, uint8_t attribute) {
  CurrentConsole().PutText(text.view(), row, column, attribute);
}
inline void PutRepeated(int count, uint8_t character, int row, int column, uint8_t attribute) {
  CurrentConsole().PutRepeated(count, character, row, column, attribute);
}
inline void PaintAttribute(int count, int row, int column, uint8_t attribute) {
  CurrentConsole().PaintAttribute(count, row, column, attribute);
}
inline void SetOutputWindow(int left, int top, int right, int bottom) {
  CurrentConsole().SetOutputWindow(left, top, right, bottom);
}
inline void ClearOutputWindow() { CurrentConsole().ClearOutputWindow(); }
inline uint8_t ColorOrMono(uint8_t color_attribute, uint8_t mono_attribute) {
  return CurrentConsole().ColorOrMono(color_attribute, mono_attribute);
}
inline void HideCursor() { CurrentConsole().HideCursor(); }
inline void RestoreCursor() { CurrentConsole().RestoreCursor(); }
inline bool KeyWaiting() { return CurrentConsole().KeyWaiting(); }
inline int GetKey() { return CurrentConsole().GetKey(); }
inline void WaitMilliseconds(uint32_t milliseconds) {
  CurrentConsole().WaitMilliseconds(milliseconds);
}
inline void CosmeticPause(uint32_t milliseconds) { CurrentConsole().CosmeticPause(milliseconds); }
inline void SetCursorPos(int column, int row) { CurrentConsole().SetCursorPos(column, row); }
inline int CursorColumn() { return CurrentConsole().CursorColumn(); }
inline int CursorRow() { return CurrentConsole().CursorRow(); }
inline void LineOutput(std::string_view text, bool line_end = false) {
  CurrentConsole().LineOutput(text, line_end);
}
template <std::size_t Max>
void LineOutput(const Text<Max>& text, bool line_end = false) {
  CurrentConsole().LineOutput(text.view(), line_end);
}
inline int ScreenRows() { return CurrentConsole().ScreenRows(); }
inline uint8_t CurrentAttribute() { return CurrentConsole().CurrentAttribute(); }
inline void SetCurrentAttribute(uint8_t attribute) {
  CurrentConsole().SetCurrentAttribute(attribute);
}

}  // namespace platform
