#include "common/text/byte_total.h"

namespace common {

void ByteTotal::Add(int32_t size) {
  if (size <= 0) return;
  int64_t sum = static_cast<int64_t>(bytes) + size;
  // Wraps only past 4.29e18 bytes; unsigned arithmetic keeps that defined.
  billions += static_cast<uint32_t>(sum / kBytesPerBillion);
  bytes = static_cast<int32_t>(sum % kBytesPerBillion);
}

}  // namespace common
