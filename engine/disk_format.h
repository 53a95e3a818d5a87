// The layout of a table's data and index files, and codecs for their
// headers, for tools that read or mend the files without the engine.
//
// DataHeader: bytes 0..20 of the data file (record 0; the rest of record 0
// is zero). Record n (n >= 1) occupies bytes n x L .. n x L + L - 1 (L the
// record length).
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
// Index page p of index i (at p x row size + section offset of i), key
// length k (1..35):
//
//   offset                size   meaning
//   0                     2      item count n (1..62; 0 only transiently)
//   2                     4      leftmost child: page of the entries below
//                                item 1; 0 in a leaf
//   6 + (j-1) x (k+9)     4      item j: record number of the entry
//   10 + (j-1) x (k+9)    4      item j: right child, the page of the entries
//                                between item j and item j+1; 0 in a leaf
//   14 + (j-1) x (k+9)    k+1    item j: key, one length byte (0..k) and up
//                                to k characters; bytes after the key's
//                                length are not significant
//
// Only the first 6 + n x (k+9) bytes carry data; the rest of the place keeps
// what was written there before and is never read or written. A free page
// holds the next free page's number (-1 at the end) in its first four bytes.
//
// All integers are little-endian and signed.
#pragma once

#include <cstdint>

namespace engine {

inline constexpr int kDataHeaderSize = 21;
inline constexpr int kKeyHeaderSize = 26;
inline constexpr int kInUseFlagOffset = 20;
inline constexpr int32_t kMinRecordLength = 21;
inline constexpr int32_t kMaxRecordLength = 65520;
inline constexpr int kItemsPerPage = 62;
inline constexpr int kPageMaxItems = kItemsPerPage;
inline constexpr int kPageHeaderBytes = 6;

inline constexpr int32_t PageSizeForKey(int key_length) { return kItemsPerPage * key_length + 564; }
inline constexpr int DiskItemBytes(int key_length) { return key_length + 9; }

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
// 0 when a DataHeader as read can be used, else the engine's number for it:
// more than 10 indexes is 10060, a record length outside 21..65520 is 10020.
// The free-chain counters are checked where they are used (10170), so that
// a damaged table can still be read.
uint16_t DataHeaderError(const DataHeaderImage& header);

// A KeyHeader as read from an index file.
struct KeyHeaderImage {
  int32_t free_head = -1;
  int32_t free_count = 0;
  int32_t highest = 0;
  int32_t page_size = 0;
  int32_t root = 0;
  bool duplicates = false;
  int32_t entries = 0;
};

void EncodeKeyHeader(const KeyHeaderImage& header, uint8_t* bytes);
KeyHeaderImage DecodeKeyHeader(const uint8_t* bytes);
// 0 when a KeyHeader's page size can be used, with `*key_length` the key
// length it gives (page size = 6 + 62 x (key length + 9)); else the engine's
// number for it: not 6 plus whole rows of 62 items is 10120, a key length
// outside 1..35 is 10121.
uint16_t KeyLengthOfPageSize(int32_t page_size, int* key_length);

}  // namespace engine
