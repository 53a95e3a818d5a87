// A byte total kept as whole units of 1,000,000,000 bytes (billions) plus a
// remainder below 1,000,000,000, the form in which the reports print sizes.
//
// Every size is added in 64-bit arithmetic and all whole billions it brings
// are carried at once, so no single file, however large, can overflow the
// remainder; the billions part is 32 bits wide, far beyond any real board.
#pragma once

#include <cstdint>

namespace common {

inline constexpr int32_t kBytesPerBillion = 1000000000;

struct ByteTotal {
  uint32_t billions = 0;
  int32_t bytes = 0;  // always 0 .. 999,999,999

  // Adds one file's stored size. A negative size can only come from a
  // damaged record; it names no file length and adds nothing.
  void Add(int32_t size);
  bool IsZero() const { return billions == 0 && bytes == 0; }
  // billions * 1,000,000,000 + bytes.
  uint64_t Whole() const {
    return static_cast<uint64_t>(billions) * kBytesPerBillion + static_cast<uint64_t>(bytes);
  }
};

}  // namespace common
