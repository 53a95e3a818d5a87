// The console frame that the three programs share: the reverse title bar on
// the first row, the reverse status row with the cancel hint on the last
// row, the output window between them; Esc polling, waiting for a key, the
// usage screen, the status place for lock-retry notes, and the pauses.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace common {

// Attribute pairs: the colour display's value, then the monochrome one.
struct AttributePair {
  uint8_t color;
  uint8_t mono;
};
inline constexpr AttributePair kWindowText{0x1F, 0x07};  // text in the output window
inline constexpr AttributePair kReverse{0x70, 0x70};     // title bar, status row, bars
inline constexpr AttributePair kLabel{0x1E, 0x07};       // labels and headings
inline constexpr AttributePair kLiveValue{0x1F, 0x0F};   // values that change during a run

// The attribute of a pair on the current display.
uint8_t Attribute(AttributePair pair);

inline constexpr std::string_view kCancelHint = "Press Esc to Cancel...";
inline constexpr std::string_view kAnyKeyPrompt = "Press Any Key to Exit...";
inline constexpr int kStatusColumn = 65;
inline constexpr std::string_view kNoDatabaseMessage = "Unable to initialize File Database.";

// What a program adds to the common frame.
struct FrameParts {
  // A reverse bar across this row (Tallyrep: 7); 0 for none.
  int separator_row = 0;
  // The output window then spans this row to the row above the status row;
  // 0 leaves the whole screen as the window (Platter).
  int first_output_row = 0;
  // The program's own fixed lines, painted before the window is set.
  std::function<void()> fixed_lines = nullptr;
};

// Paints the frame with `title` centred (by integer halving) on row 1.
void PaintTitleBar(std::string_view title, const FrameParts& parts);
// The end of a run's screen work: shows the cursor again and sets
// `saved_attribute`, the attribute the program found at its start.
void PutBackScreen(uint8_t saved_attribute);

// True when a key was waiting and it was Esc; any other key is consumed.
// A requested stop (SIGTERM, SIGHUP, SIGQUIT) counts as Esc.
bool EscPressed();
// The loop test of the programs: polls the keyboard first (so a waiting key
// is always consumed), then true when the last engine operation failed (for
// example at the end of an index) or Esc was pressed.
bool CancelRequested();
// Discards waiting keys, then waits until a key is pressed; that key is left
// waiting. Returns at once when no key can ever arrive (line mode) or a stop
// is requested.
void WaitAnyKey();

// Clears the screen and writes the usage lines and the key prompt (the
// usage screen without its wait).
void PaintUsage(std::span<const std::string_view> lines);
// The usage screen: paints it, waits for a key and ends the run (exit 0).
[[noreturn]] void ShowUsage(std::span<const std::string_view> lines);

// Writes `text` at column 65 of the output window's first row in the current
// attribute and leaves the cursor where it was. In line mode nothing is
// printed: the status place is a fixed place on the screen.
void ShowStatus(std::string_view text);

// Waits on the 55 ms clock tick until one tick more than ms div 55 ticks
// have passed, giving time slices away meanwhile (between lock retries). A
// requested stop ends the wait early, unless `through_stop`.
void TickDelay(uint32_t milliseconds, bool through_stop = false);
// Gives the rest of the time slice away (a short sleep on Linux).
void ReleaseTimeSlice();
// Looks for a DOS multitasker to give time slices to. There is none on
// Linux; the flag stays false.
void DetectMultitasker();
bool MultitaskerPresent();

// The end of a run: discards waiting keys (a Ctrl-Break among them ends the
// program with 255), leaves the screen as it is and ends the program.
[[noreturn]] void EndRun(int exit_code);
// The end of a run told to stop where the program cannot reach its next
// safe point, such as a wait for another station's lock: the exit path
// closes the file database and stops the host; the exit code is 128 + the
// signal number.
[[noreturn]] void EndRunForStop();

}  // namespace common
