/*
 * Converts data and index headers between structs and their byte layouts, and judges the sizes
 * found in them. The Decode functions copy fields unchecked, so DataHeaderError and
 * KeyLengthOfPageSize are separate steps for the caller. Each Encode and Decode pair shares its
 * offsets and must change together.
 */
#include "engine/disk_format.h"

#include <cstring>

#include "engine/key_text.h"
#include "engine/status.h"
#include "platform/bytes.h"

namespace engine {

using platform::LoadI32;
using platform::StoreI32;

void EncodeDataHeader(const DataHeaderImage& header, uint8_t* bytes) {
  // Also zeroes bytes 17 to 19, which no store below touches.
  std::memset(bytes, 0, kDataHeaderSize);
  StoreI32(bytes + 0, header.free_head);
  StoreI32(bytes + 4, header.free_count);
  StoreI32(bytes + 8, header.highest);
  StoreI32(bytes + 12, header.record_length);
  bytes[16] = header.key_count;
  bytes[20] = header.in_use;
}

DataHeaderImage DecodeDataHeader(const uint8_t* bytes) {
  DataHeaderImage header;
  header.free_head = LoadI32(bytes + 0);
  header.free_count = LoadI32(bytes + 4);
  header.highest = LoadI32(bytes + 8);
  header.record_length = LoadI32(bytes + 12);
  header.key_count = bytes[16];
  header.in_use = bytes[20];
  return header;
}

uint16_t DataHeaderError(const DataHeaderImage& header) {
  // Tested first, so a header wrong in both fields reports its key count.
  if (header.key_count > kMaxIndexes) return kErrHeaderKeyCount;
  if (header.record_length < kMinRecordLength || header.record_length > kMaxRecordLength) {
    return kErrRecordLengthTooSmall;
  }
  return kErrNone;
}

void EncodeKeyHeader(const KeyHeaderImage& header, uint8_t* bytes) {
  std::memset(bytes, 0, kKeyHeaderSize);
  StoreI32(bytes + 0, header.free_head);
  StoreI32(bytes + 4, header.free_count);
  StoreI32(bytes + 8, header.highest);
  StoreI32(bytes + 12, header.page_size);
  StoreI32(bytes + 16, header.root);
  bytes[20] = header.duplicates ? 1 : 0;
  // Byte 21 keeps the zero from the memset; this store fills bytes 22 to 25, the last of the 26.
  StoreI32(bytes + 22, header.entries);
}

uint16_t KeyLengthOfPageSize(int32_t page_size, int* key_length) {
  // Without the first test a size of -56 would pass as whole rows, since -62 divides evenly by 62.
  if (page_size < kPageHeaderBytes || (page_size - kPageHeaderBytes) % kItemsPerPage != 0) {
    return kErrPageSizeNotRows;
  }
  // For a page size of 1184, (1184 - 6) / 62 = 19, less 9 gives key length 10.
  const int32_t k = (page_size - kPageHeaderBytes) / kItemsPerPage - DiskItemBytes(0);
  if (k < 1 || k > kMaxKeyLength) return kErrPageSizeKeyLength;
  *key_length = static_cast<int>(k);
  return kErrNone;
}

KeyHeaderImage DecodeKeyHeader(const uint8_t* bytes) {
  KeyHeaderImage header;
  header.free_head = LoadI32(bytes + 0);
  header.free_count = LoadI32(bytes + 4);
  header.highest = LoadI32(bytes + 8);
  header.page_size = LoadI32(bytes + 12);
  header.root = LoadI32(bytes + 16);
  header.duplicates = bytes[20] != 0;
  header.entries = LoadI32(bytes + 22);
  return header;
}

}  // namespace engine
