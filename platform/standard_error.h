// What the programs add for the sysop beside their fixed on-screen texts,
// and the standard descriptors they start with.
#pragma once

#include <string_view>

namespace platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later takes one of them and receives what is
// meant for standard output. The first thing every program and tool does;
// a program that cannot do it ends at once with exit code 1.
void OpenClosedStandardDescriptors();

// Writes one line on standard error: the program's file name, ": " and
// `line`. While the console draws on the terminal the lines wait and are
// written once the terminal is given back, so that they neither garble the
// screen nor vanish under it.
void ReportToStandardError(std::string_view line);

// Writes the lines that wait (the console's exit path calls it).
void FlushStandardError();

// True when standard error is a terminal (a sysop watching): tools show
// their progress there only then.
bool StandardErrorIsTerminal();

}  // namespace platform
