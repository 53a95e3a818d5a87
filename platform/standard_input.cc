#include "platform/standard_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/stop_signals.h"

namespace platform {

bool StandardInputReadable() {
  return ::fcntl(STDIN_FILENO, F_GETFL) != -1 && !::isatty(STDIN_FILENO);
}

InputRead ReadStandardInput(uint8_t* buffer, std::size_t count, std::size_t* done) {
  *done = 0;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buffer, count);
    if (n > 0) {
      *done = static_cast<std::size_t>(n);
      return InputRead::kData;
    }
    if (n == 0) return InputRead::kEnd;
    // The stop handlers do not restart calls, so a stop ends a wait for a
    // slow writer here.
    if (errno == EINTR) {
      if (StopRequested()) return InputRead::kStopped;
      continue;
    }
    return InputRead::kError;
  }
}

}  // namespace platform
