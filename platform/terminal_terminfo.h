// The few terminfo calls that the terminal device needs, kept apart because
// terminfo's header defines many lower-case macros.
#pragma once

#include <string>

namespace platform {

// Loads the entry of $TERM for `fd`; false when there is none.
bool TerminfoSetUp(int fd);
// A string capability as the entry holds it (padding marks such as "$<5>"
// still in it), or empty when the terminal lacks it. Only for capabilities
// with parameters, which go through TerminfoParam.
std::string TerminfoString(const char* name);
// A string capability ready to be written: its padding applied by tputs
// (delays become pad characters, or nothing on a terminal with flow
// control). Empty when the terminal lacks it.
std::string TerminfoOutput(const char* name);
// A numeric capability, or -1.
int TerminfoNumber(const char* name);
bool TerminfoFlag(const char* name);
// A parameterised capability with its parameters filled in and its padding
// applied by tputs.
std::string TerminfoParam(const std::string& capability, int first, int second = 0);

}  // namespace platform
