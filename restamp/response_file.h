// Reading a response file: a text file of lines ending in LF or CR LF. A
// line typed on Linux is in the locale's encoding and is converted to code
// page 437; a line that is not valid in it is taken as code page 437 bytes,
// as a list written on the DOS side is. Each line keeps at most its first
// 80 characters; the rest of a longer line is dropped. A Ctrl-Z (1Ah) ends
// the file, as DOS editors mark it. The file is read in blocks through the
// suite's Env, so any length works; standard input (the argument "@-") is
// read the same way through a ResponseStream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/text.h"

namespace restamp {

inline constexpr std::size_t kLineMax = 80;
using ResponseLine = platform::Text<kLineMax>;

// Bytes read in order from a source that cannot seek (a pipe).
class ResponseStream {
 public:
  enum class Status { kData, kEnd, kStopped, kError };
  virtual ~ResponseStream() = default;
  // Whether there is anything to read from at all.
  virtual bool Usable() = 0;
  // Up to `count` bytes (kData, with *done above 0). kStopped: a stop request
  // ended the wait for input.
  virtual Status Read(uint8_t* buffer, std::size_t count, std::size_t* done) = 0;
};

// The process's standard input: usable when it is open and not a terminal
// (the names come from a pipe or a redirected file; on a terminal the
// console reads its keys there).
ResponseStream& StandardInput();

class ResponseFileReader {
 public:
  enum class Result { kLine, kEnd, kError };

  // Opens the file read-only; a DOS error code, 0 on success.
  uint16_t Open(platform::Env& env, std::string_view name);
  // Reads from `stream` instead; kDosAccessDenied when it is not usable. A
  // line cut short by a stop request is dropped, not handed out.
  uint16_t Open(ResponseStream& stream);
  // The next line, without its line end, in code page 437. A character
  // without a code page 437 form stands there as '?' (see NoCp437Form).
  Result NextLine(ResponseLine* line);
  // The first character of the last line in [begin, end) that has no code
  // page 437 form, or 0.
  char32_t NoCp437Form(std::size_t begin, std::size_t end) const;
  void Close();

 private:
  // Makes at least one unread byte available; false at the end or on error.
  bool Fill();

  std::unique_ptr<platform::File> file_;
  ResponseStream* stream_ = nullptr;
  uint64_t offset_ = 0;
  uint8_t buffer_[4096] = {};
  std::size_t buffered_ = 0;
  std::size_t position_ = 0;
  bool failed_ = false;
  bool ended_ = false;
  bool stopped_ = false;
  // The last line's characters without a code page 437 form: (position, character).
  std::vector<std::pair<std::size_t, char32_t>> no_cp437_form_;
};

}  // namespace restamp
