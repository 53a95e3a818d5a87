/*
 * Gives a child process its own line-mode console on the output pipe, runs the body there and
 * shuts the console down at exit.
 */
#include "tests/common/frame/run_in_child.h"

#include <cstdlib>

#include "platform/console.h"
#include "platform/console_line_mode.h"

namespace startup_testing {

ProgramResult RunInChild(const std::function<void()>& body) {
  return RunForked([&](int output) {
    // On the heap because the exit handler still uses it after this function has returned.
    auto* console = new platform::Console(platform::MakeLineModeDevice(output, false));
    platform::SetCurrentConsole(console);
    std::atexit([] { platform::CurrentConsole().Shutdown(); });
    body();
  });
}

}  // namespace startup_testing
