// The counters of the summary report: one set for the area being added up
// and one for all counted files.
//
// Files and downloads are 64 bits wide so that no board can make them wrap;
// sizes are kept as whole billions plus a remainder (common::ByteTotal).
#pragma once

#include <cstdint>

#include "common/byte_total.h"

namespace tallyrep {

struct AreaCounts {
  uint64_t files = 0;
  common::ByteTotal bytes;
  uint64_t downloads = 0;

  void Add(int32_t size, uint16_t downloads_of_file) {
    files += 1;
    bytes.Add(size);
    downloads += downloads_of_file;
  }
};

}  // namespace tallyrep
