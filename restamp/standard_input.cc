// The "@-" source: the process's standard input, read as it comes.
#include "platform/standard_input.h"

#include "restamp/response_file.h"

namespace restamp {
namespace {

class StandardInputStream : public ResponseStream {
 public:
  bool Usable() override { return platform::StandardInputReadable(); }

  Status Read(uint8_t* buffer, std::size_t count, std::size_t* done) override {
    // The platform's outcomes map one to one; an error, or a value not listed here, leaves the
    // switch and becomes kError.
    switch (platform::ReadStandardInput(buffer, count, done)) {
      case platform::InputRead::kData:
        return Status::kData;
      case platform::InputRead::kEnd:
        return Status::kEnd;
      case platform::InputRead::kStopped:
        return Status::kStopped;
      case platform::InputRead::kError:
        break;
    }
    return Status::kError;
  }
};

}  // namespace

ResponseStream& StandardInput() {
  // Built at the first call and shared by all callers, so the reference stays valid after return
  // and needs no release.
  static StandardInputStream stream;
  return stream;
}

}  // namespace restamp
