// The "@-" source: the process's standard input, read as it comes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/stop_signals.h"
#include "restamp/response_file.h"

namespace restamp {
namespace {

class StandardInputStream : public ResponseStream {
 public:
  bool Usable() override { return ::fcntl(STDIN_FILENO, F_GETFL) != -1 && !::isatty(STDIN_FILENO); }

  Status Read(uint8_t* buffer, std::size_t count, std::size_t* done) override {
    *done = 0;
    for (;;) {
      ssize_t n = ::read(STDIN_FILENO, buffer, count);
      if (n > 0) {
        *done = static_cast<std::size_t>(n);
        return Status::kData;
      }
      if (n == 0) return Status::kEnd;
      // The stop handlers do not restart calls, so a stop ends a wait for a
      // slow writer here.
      if (errno == EINTR) {
        if (platform::StopRequested()) return Status::kStopped;
        continue;
      }
      return Status::kError;
    }
  }
};

}  // namespace

ResponseStream& StandardInput() {
  static StandardInputStream stream;
  return stream;
}

}  // namespace restamp
