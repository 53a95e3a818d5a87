// Drawing the console's screen model on a real terminal through terminfo.
//
// The normal screen is used, not the alternate one, so that the last screen
// stays visible after the program ends and the shell prompt appears below
// it. The screen model has the terminal's rows. Cells are drawn as they
// change: code page 437 as Unicode in a UTF-8 locale; otherwise box, shade
// and block glyphs through the terminal's line-drawing set (acsc), other
// glyphs as the locale's own character or a plain ASCII stand-in. PC
// attributes as terminal colours (bright colours where the terminal has 16,
// bold otherwise; reverse and bold on a monochrome display, which is what a
// terminal without colours or NO_COLOR gives). Keys are read in raw mode
// without echo. The terminal is given back at the end (Restore), which every
// way out of a program reaches, the stop signals included. A terminal that
// stops taking output (hung up) loses the output (NoteOutputLost). Every
// terminfo string is written through tputs, so padding never shows as text.
// A resized terminal (SIGWINCH) is cleared and drawn again from the model.
#pragma once

#include <memory>

#include "platform/console_device.h"

namespace platform {

// The terminal on standard output, or null when it cannot be driven (no
// terminfo entry, no cursor addressing) or has fewer than `min_rows` rows;
// then `*too_few_rows` is its row count (otherwise 0).
std::unique_ptr<ConsoleDevice> OpenTerminalDevice(bool monochrome, int min_rows, int* too_few_rows);

}  // namespace platform
