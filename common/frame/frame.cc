/*
 * Paints the shared screen, polls the keyboard, times the pauses and ends runs, all on the
 * platform's console and Env. PaintTitleBar can leave a narrowed output window behind, and later
 * line output then works inside it. EscPressed consumes the key it looks at, while WaitAnyKey
 * leaves its key queued for EndRun to discard.
 */
#include "common/frame/frame.h"

#include "engine/status.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/stop_signals.h"

namespace common {
namespace {

bool g_multitasker_present = false;

// Ticks in a day of the BIOS clock, less one: what a negative elapsed count
// (the counter went back to 0 at midnight) is corrected by.
constexpr int32_t kTicksPerDayLessOne = 1573039;

}  // namespace

uint8_t Attribute(AttributePair pair) { return platform::ColorOrMono(pair.color, pair.mono); }

void PaintTitleBar(std::string_view title, const FrameParts& parts) {
  platform::SetCurrentAttribute(Attribute(kWindowText));
  platform::ClearOutputWindow();
  uint8_t reverse = Attribute(kReverse);
  platform::PaintAttribute(80, 1, 1, reverse);
  // A title of 10 characters starts at column 35, and so does one of 11, because the half is
  // rounded down.
  platform::PutText(title, 1, 40 - static_cast<int>(title.size() / 2), reverse);
  if (parts.separator_row != 0) platform::PaintAttribute(80, parts.separator_row, 1, reverse);
  int rows = platform::ScreenRows();
  platform::PaintAttribute(80, rows, 1, reverse);
  platform::PutText(kCancelHint, rows, 29, reverse);
  if (parts.fixed_lines) parts.fixed_lines();
  // The window stops one row short of the status row: on 25 rows with a first row of 8 it spans 8
  // to 24, so scrolling lines leave the hint alone.
  if (parts.first_output_row != 0)
    platform::SetOutputWindow(1, parts.first_output_row, 80, rows - 1);
}

bool EscPressed() {
  // A stop is answered before the keyboard is touched, so a waiting key stays queued in that case.
  if (platform::StopRequested()) return true;
  if (!platform::KeyWaiting()) return false;
  return platform::GetKey() == platform::kKeyEsc;
}

bool CancelRequested() {
  bool esc = EscPressed();
  if (!engine::EngineOk()) return true;
  return esc;
}

void PutBackScreen(uint8_t saved_attribute) {
  platform::RestoreCursor();
  platform::SetCurrentAttribute(saved_attribute);
}

void WaitAnyKey() {
  platform::Console& console = platform::CurrentConsole();
  while (console.KeyWaiting()) console.GetKey();
  while (!console.KeyWaiting()) {
    // Tested again on each turn, so a stop that comes during the wait is noticed once WaitForKey
    // returns.
    if (!console.has_keyboard() || platform::StopRequested()) return;
    console.WaitForKey(100);
  }
}

void PaintUsage(std::span<const std::string_view> lines) {
  platform::ClearOutputWindow();
  platform::LineOutput("", true);
  for (std::string_view line : lines) platform::LineOutput(line, true);
  platform::LineOutput("", true);
  platform::LineOutput(kAnyKeyPrompt, false);
}

void ShowUsage(std::span<const std::string_view> lines) {
  PaintUsage(lines);
  WaitAnyKey();
  EndRun(0);
}

void ShowStatus(std::string_view text) {
  platform::Console& console = platform::CurrentConsole();
  int column = console.CursorColumn();
  int row = console.CursorRow();
  console.SetCursorPos(kStatusColumn, 1);
  {
    // The guard covers this one write only and ends with the block, before the cursor is put back.
    platform::Console::QuietLineOutput quiet(console);
    console.LineOutput(text, false);
  }
  console.SetCursorPos(column, row);
}

void TickDelay(uint32_t milliseconds, bool through_stop) {
  platform::CurrentConsole().Flush();  // a status note shows during the wait
  platform::Env* env = platform::CurrentEnv();
  uint32_t start = env->TickCount();
  // Whole ticks only: 500 ms gives 9, and the loop leaves when 10 have passed, about 550 ms.
  // Anything below 55 ms gives 0 and still waits for one tick.
  auto ticks_to_wait = static_cast<uint16_t>(milliseconds / 55);
  for (;;) {
    if (!through_stop && platform::StopRequested()) return;
    auto elapsed = static_cast<int32_t>(env->TickCount() - start);
    // With a start of 1573000 and a count of 10 after midnight, the difference is -1572990 and
    // becomes 49.
    if (elapsed < 0) elapsed += kTicksPerDayLessOne;
    if (elapsed > ticks_to_wait) return;
    // Also when elapsed equals the ticks to wait: sleep rather than spin
    // through the last tick.
    ReleaseTimeSlice();
  }
}

// Five milliseconds is far shorter than a tick, so TickDelay looks at the clock several times per
// tick.
void ReleaseTimeSlice() { platform::CurrentEnv()->SleepMillis(5); }

void DetectMultitasker() { g_multitasker_present = false; }

bool MultitaskerPresent() { return g_multitasker_present; }

void EndRun(int exit_code) {
  platform::Console& console = platform::CurrentConsole();
  while (console.KeyWaiting()) console.GetKey();
  platform::ExitProgram(exit_code);
}

void EndRunForStop() { EndRun(0); }

}  // namespace common
