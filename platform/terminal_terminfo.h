// The few terminfo calls that the terminal device needs, kept apart because
// terminfo's header defines many lower-case macros.
#pragma once

#include <string>

namespace platform {

// Loads the entry of $TERM for `fd`; false when there is none.
bool TerminfoSetUp(int fd);
// A string capability, or empty when the terminal lacks it.
std::string TerminfoString(const char* name);
// A numeric capability, or -1.
int TerminfoNumber(const char* name);
bool TerminfoFlag(const char* name);
// A parameterised capability with its parameters filled in.
std::string TerminfoParam(const std::string& capability, int first, int second = 0);

}  // namespace platform
