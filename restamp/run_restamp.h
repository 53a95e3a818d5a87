// Restamp's work between start-up and the end of the program: opening the
// file database, the frame, the arguments, and the closing pause.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/frame/program_context.h"
#include "restamp/response_file.h"

namespace restamp {

inline constexpr std::string_view kTitle = " Restamp 4.00";
// Messages scroll in the output window from row 2 to the row above the
// status row.
inline constexpr int kFirstOutputRow = 2;
// The fewest rows the screen can use: the title bar, one row of output
// window and the status row.
inline constexpr int kFewestRows = kFirstOutputRow + 1;

enum class RestampResult {
  kDone,        // every argument handled, or the operator cancelled
  kNoDatabase,  // "Unable to initialize File Database." was shown
};

// Runs the arguments (as typed; each is upper-cased here; "@-" reads
// `standard_input`) and stops the host (on both outcomes); the caller ends
// the program.
RestampResult RunRestamp(const common::ProgramContext& context, ResponseStream& standard_input,
                         const std::vector<std::string>& arguments);

}  // namespace restamp
