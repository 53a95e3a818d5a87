// The headers at the start of a table's data and index files.
//
// DataHeader: bytes 0..20 of the data file (record 0; the rest of record 0
// is zero).
//
//   offset  size  meaning
//   0       4     free head: most recently deleted record, -1 when none
//   4       4     number of deleted records
//   8       4     highest record number in use or deleted
//   12      4     record length in bytes (21..65520)
//   16      4     number of indexes (0..10); only byte 16 is read, 17..19
//                 are written as 0
//   20      1     InUseFlag: 1 from the first change after an open until
//                 the header is written back; never set in save mode
//
// Index file: a sequence of IndexRows of row size bytes (the sum of the page
// sizes, 62 x k + 564 for key length k). Index i owns the bytes from its
// section offset (the page sizes of indexes 1..i-1) to section offset + page
// size - 1 of every row. Row 0 holds each index's KeyHeader at its section
// offset; row p holds page p of every index.
//
// KeyHeader (26 bytes at the index's section offset in row 0):
//
//   offset  size  meaning
//   0       4     free head: first free page, -1 when none
//   4       4     number of free pages
//   8       4     highest page number allocated
//   12      4     page size (62 x k + 564)
//   16      4     root page, 0 when the index is empty
//   20      1     1 when duplicate keys are allowed
//   21      1     not used (written as 0)
//   22      4     number of entries in the index
//
// All integers are little-endian and signed.
#pragma once

#include <cstdint>

#include "engine/table.h"

namespace engine {

inline constexpr int kDataHeaderSize = 21;
inline constexpr int kKeyHeaderSize = 26;
inline constexpr int kInUseFlagOffset = 20;
inline constexpr int32_t kMinRecordLength = 21;
inline constexpr int32_t kMaxRecordLength = 65520;
inline constexpr int kItemsPerPage = 62;

inline constexpr int32_t PageSizeForKey(int key_length) { return kItemsPerPage * key_length + 564; }

// The DataHeader as read from a data file.
struct DataHeaderImage {
  int32_t free_head = -1;
  int32_t free_count = 0;
  int32_t highest = 0;
  int32_t record_length = 0;
  uint8_t key_count = 0;
  uint8_t in_use = 0;
};

void EncodeDataHeader(const DataHeaderImage& header, uint8_t* bytes);
DataHeaderImage DecodeDataHeader(const uint8_t* bytes);

// Reads and checks the DataHeader: key count above 10 is 10060, a record
// length outside 21..65520 is 10020. The free-chain counters are checked
// where they are used (10170), so that a damaged table can still be read.
bool ReadDataHeader(FileBlock& file, DataHeaderImage* header);
// Writes the table's DataHeader from states[0] with InUseFlag 0 and clears
// header dirty.
bool WriteDataHeader(IsamTable& table);

void EncodeKeyHeader(const HeaderState& state, uint8_t* bytes);
// Reads KeyHeader `index` of the table at its section offset into
// states[index] and checks it: page size - 6 not a multiple of 62 is 10120, a
// key length outside 1..35 is 10121.
bool ReadKeyHeader(IsamTable& table, int index);
// Writes KeyHeader `index`; clears header dirty and sets changed under lock.
bool WriteKeyHeader(IsamTable& table, int index);
// Writes every dirty KeyHeader of the table.
bool WriteDirtyKeyHeaders(IsamTable& table);

// Sets the table's InUseFlag before its first change (not in save mode).
bool MarkInUse(IsamTable& table);

}  // namespace engine
