#include "restamp/response_file.h"

namespace restamp {

uint16_t ResponseFileReader::Open(platform::Env& env, std::string_view name) {
  Close();
  offset_ = 0;
  buffered_ = position_ = 0;
  failed_ = ended_ = stopped_ = false;
  return env.OpenFile(name, platform::OpenAccess::kReadOnly, &file_);
}

uint16_t ResponseFileReader::Open(ResponseStream& stream) {
  Close();
  offset_ = 0;
  buffered_ = position_ = 0;
  failed_ = ended_ = stopped_ = false;
  if (!stream.Usable()) return platform::kDosAccessDenied;
  stream_ = &stream;
  return platform::kDosOk;
}

void ResponseFileReader::Close() {
  if (file_) file_->Close();
  file_.reset();
  stream_ = nullptr;
}

bool ResponseFileReader::Fill() {
  if (position_ < buffered_) return true;
  if ((!file_ && stream_ == nullptr) || failed_ || ended_) return false;
  std::size_t done = 0;
  if (stream_ != nullptr) {
    switch (stream_->Read(buffer_, sizeof buffer_, &done)) {
      case ResponseStream::Status::kData:
        break;
      case ResponseStream::Status::kStopped:
        stopped_ = true;
        [[fallthrough]];
      case ResponseStream::Status::kEnd:
        done = 0;
        break;
      case ResponseStream::Status::kError:
        failed_ = true;
        return false;
    }
  } else if (file_->ReadAt(offset_, buffer_, sizeof buffer_, &done) != platform::kDosOk) {
    failed_ = true;
    return false;
  }
  offset_ += done;
  buffered_ = done;
  position_ = 0;
  if (done == 0) ended_ = true;
  return done != 0;
}

ResponseFileReader::Result ResponseFileReader::NextLine(ResponseLine* line) {
  *line = ResponseLine();
  if (!Fill()) return failed_ ? Result::kError : Result::kEnd;
  if (buffer_[position_] == 0x1A) {
    ended_ = true;
    buffered_ = position_ = 0;
    return Result::kEnd;
  }
  bool pending_cr = false;  // a CR seen, kept only if no LF follows
  while (Fill()) {
    uint8_t c = buffer_[position_++];
    if (c == '\n') return Result::kLine;
    if (c == 0x1A) {
      // The end mark closes the last line; nothing after it is read.
      ended_ = true;
      buffered_ = position_ = 0;
      return Result::kLine;
    }
    if (pending_cr && line->size() < kLineMax) *line += '\r';
    pending_cr = c == '\r';
    if (!pending_cr && line->size() < kLineMax) *line += static_cast<char>(c);
  }
  if (failed_) return Result::kError;
  if (stopped_) {
    *line = ResponseLine();
    return Result::kEnd;
  }
  if (pending_cr && line->size() < kLineMax) *line += '\r';
  return Result::kLine;  // the last line has no line end
}

}  // namespace restamp
