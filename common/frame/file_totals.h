// Counts of files, their bytes and their downloads, as the reports add them
// up (per area, per drive, for all files).
//
// Files and downloads are 64 bits wide so that no board can make them wrap;
// sizes are kept as whole billions plus a remainder (common::ByteTotal).
#pragma once

#include <cstdint>

#include "common/text/byte_total.h"

namespace common {

struct FileTotals {
  uint64_t files = 0;
  ByteTotal bytes;
  uint64_t downloads = 0;

  void Add(int32_t size, uint16_t downloads_of_file) {
    files += 1;
    bytes.Add(size);
    downloads += downloads_of_file;
  }
};

}  // namespace common
