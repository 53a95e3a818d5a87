// Tallyrep's work between start-up and the end of the program: the frame,
// opening the file database, the walk with its progress display, the report
// files, and putting the screen state back.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/frame/program_context.h"

namespace tallyrep {

inline constexpr std::string_view kTitle = " Tallyrep 4.00";
// The output window starts below the separator bar on row 7.
inline constexpr int kFirstOutputRow = 8;
// The fewest rows the screen can use: the fixed lines, one row of output
// window and the status row.
inline constexpr int kFewestRows = kFirstOutputRow + 1;

enum class ReportResult {
  kDone,          // the report was written, or the database was empty
  kNoDatabase,    // "Unable to initialize File Database." was shown
  kCreateFailed,  // "Unable to Create ..." was shown (a report file could not be
                  // created or written); the program ends at once
};

// Runs the report; the cursor and the context's saved attribute are put
// back on every path. The caller stops the host and ends the program (exit code 1 for
// the failures).
ReportResult RunReport(const common::ProgramContext& context);

}  // namespace tallyrep
