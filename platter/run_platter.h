// Platter's work between start-up and the end of the program: the drive
// table on screen, the walk, PLATTER.TXT (also printed in line mode), the
// closing prompt and key wait.
#pragma once

#include <string_view>

#include "common/frame/program_context.h"
#include "platter/drive_screen.h"

namespace platter {

inline constexpr std::string_view kTitle = " Platter 4.00";

enum class PlatterResult {
  kDone,
  kNoDatabase,    // "Unable to initialize File Database." was shown
  kReportFailed,  // the table was shown; PLATTER.TXT could not be written
};

// Runs the table; the cursor and the context's saved attribute are put back
// on every path. The caller stops the host and ends the program.
PlatterResult RunPlatter(const common::ProgramContext& context);

}  // namespace platter
