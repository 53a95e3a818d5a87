// The suite's one fatal report.
#pragma once

#include <cstdint>
#include <string_view>

namespace common {

// Clears the whole screen, writes "Fatal Error - " + message + " Code - " +
// code (signed decimal) as one line and ends the program with exit code 1
// through the normal exit path, so that the engine closes its tables and
// the terminal is given back.
[[noreturn]] void FatalError(std::string_view message, int16_t code);

}  // namespace common
