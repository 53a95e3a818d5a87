// The opening every program of the suite shares: the shared services, the
// usage screen when asked for, the host.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace common {

// Brings up the shared services (a terminal of fewer than `min_rows` rows
// runs the program in line mode); shows `usage` and ends the run (exit 0)
// when `wants_usage`; starts the host, ending the run with exit code 1 when
// that fails. Answers the screen attribute in use before the program
// changed it, for the program to restore at its end.
uint8_t StartProgram(bool wants_usage, std::span<const std::string_view> usage, int min_rows);

}  // namespace common
