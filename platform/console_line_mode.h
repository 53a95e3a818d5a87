// The console device of line mode: standard output is not a terminal.
#pragma once

#include <memory>

#include "platform/console_device.h"

namespace platform {

// Line output goes to `fd` (standard output) as UTF-8, a line end at each
// line end of LineOutput and control bytes of a text other than tab in caret
// notation (^G, ^H, ^M, ^? for 7Fh); nothing else is shown
// and no key ever arrives. Monochrome when `monochrome` (NO_COLOR), else
// colour, so that attributes are chosen as on a colour display. After a
// failed write the output is lost (NoteOutputLost) and no more is written.
std::unique_ptr<ConsoleDevice> MakeLineModeDevice(int fd, bool monochrome);

}  // namespace platform
