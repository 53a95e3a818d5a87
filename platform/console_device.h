// Where the console's screen model is shown and where its keys come from:
// a terminal, standard output in line mode, or nothing (a test's console).
#pragma once

#include <string>
#include <string_view>

#include "platform/console_screen.h"

namespace platform {

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  // Line mode: standard output is not a terminal; only line output is shown.
  virtual bool line_mode() const = 0;
  // The display shows colours (otherwise it is monochrome).
  virtual bool color() const = 0;
  // Rows of the screen model.
  virtual int rows() const = 0;
  // Purely cosmetic pauses are worth waiting for (someone is watching).
  virtual bool cosmetic_pauses() const = 0;

  // Puts the screen's start state in place (the cursor where the shell left
  // it), once, before anything is written.
  virtual void Attach(ScreenModel& /*screen*/) {}
  // Text handed to LineOutput, as it is written.
  virtual void LineText(std::string_view /*text*/, bool /*line_end*/) {}
  // The output window has just scrolled up by one line.
  virtual void Scrolled(const Window& /*window*/) {}
  // Shows the changed rows of the screen and the cursor; clears the rows'
  // dirty marks.
  virtual void Present(ScreenModel& screen, bool /*cursor_visible*/) { screen.ClearDirty(); }

  // Keys can arrive at all (otherwise no key is ever waiting).
  virtual bool has_keyboard() const = 0;
  // Appends the bytes that arrive within `timeout_ms` (0: only those already
  // there); false when none came.
  virtual bool ReadInput(int timeout_ms, std::string* bytes) = 0;
  // Drops keystrokes typed ahead, so that they do not reach the shell.
  virtual void DiscardInput() {}

  // Gives the terminal back as it was (attributes, cursor, input mode) and
  // leaves the cursor below what was drawn. Called once at the end.
  virtual void Restore() {}
};

}  // namespace platform
