// Runs a piece of the program in a child process whose console is in line
// mode and writes to a pipe, for code that ends the process (FatalError,
// EndRun). The body's own return is reported as exit code 99.
#pragma once

#include <functional>

#include "tests/support/run_program.h"

namespace startup_testing {

ProgramResult RunInChild(const std::function<void()>& body);

}  // namespace startup_testing
