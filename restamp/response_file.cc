/*
 * Turns a file or a stream into lines of at most 80 code page 437 characters. An Open overload
 * picks the source, then NextLine is called until it answers kEnd or kError; it takes its bytes
 * from a 4096-byte block that Fill reloads once the block is used up. The failed, ended and
 * stopped flags hold until the next Open, so a source that has ended is not read again.
 */
#include "restamp/response_file.h"

#include <optional>

#include "platform/text_encoding.h"

namespace restamp {

uint16_t ResponseFileReader::Open(platform::Env& env, std::string_view name) {
  Close();
  offset_ = 0;
  buffered_ = position_ = 0;
  failed_ = ended_ = stopped_ = false;
  return env.OpenFile(name, platform::OpenAccess::kReadOnly, &file_);
}

// A refused stream leaves the reader without a source, so NextLine then answers kEnd. The stream
// is borrowed and must outlive the reads.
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
  no_cp437_form_.clear();
  if (!Fill()) return failed_ ? Result::kError : Result::kEnd;
  if (buffer_[position_] == 0x1A) {
    ended_ = true;
    // Fill looks at unread bytes before ended_, so without emptying the block the text after the
    // mark would come out as lines.
    buffered_ = position_ = 0;
    return Result::kEnd;
  }
  // The line's bytes, as many as 80 characters can take in any encoding.
  constexpr std::size_t kRawMax = 4 * kLineMax;
  std::string raw;
  bool cut = false;
  auto keep = [&](char c) {
    if (raw.size() < kRawMax) {
      raw += c;
    } else {
      // Bytes past 320 are still consumed, so the next call starts at the next line.
      cut = true;
    }
  };
  bool pending_cr = false;  // a CR seen, kept only if no LF follows
  Result result = Result::kLine;
  bool line_ended = false;
  while (!line_ended && Fill()) {
    uint8_t c = buffer_[position_++];
    if (c == '\n') {
      line_ended = true;
      pending_cr = false;
      break;
    }
    if (c == 0x1A) {
      // The end mark closes the last line; nothing after it is read.
      ended_ = true;
      buffered_ = position_ = 0;
      break;
    }
    // A held CR is text once another byte follows it: A CR CR LF gives A CR.
    if (pending_cr) keep('\r');
    pending_cr = c == '\r';
    if (!pending_cr) keep(static_cast<char>(c));
  }
  // A read error loses the partial line; a last line that merely lacks its LF is handed out.
  if (!line_ended && failed_) return Result::kError;
  if (stopped_) return Result::kEnd;  // a line cut short by a stop is not handed out
  if (pending_cr) keep('\r');

  std::optional<std::u32string> characters = platform::DecodeLocale(raw, cut);
  if (!characters) {
    *line = ResponseLine(raw);  // code page 437 bytes, cut at 80
    return result;
  }
  if (characters->size() > kLineMax) characters->resize(kLineMax);
  std::string text;
  for (char32_t c : *characters) {
    platform::Cp437Conversion one = platform::CharactersToCp437(std::u32string_view(&c, 1));
    // The size before the append is the index at which the replacement will stand.
    if (one.no_cp437_form != 0) no_cp437_form_.emplace_back(text.size(), c);
    text += one.text;
  }
  *line = ResponseLine(text);
  return result;
}

char32_t ResponseFileReader::NoCp437Form(std::size_t begin, std::size_t end) const {
  // Entries were added from left to right, so the first match is the leftmost.
  for (auto [at, c] : no_cp437_form_) {
    if (at >= begin && at < end) return c;
  }
  return 0;
}

}  // namespace restamp
