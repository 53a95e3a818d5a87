// The on-disk format of the host's keyword index ALLFILES.QX.
//
// A plain byte file; integers little-endian; a position is a 32-bit byte
// offset from the start of the file, 0 meaning none.
//
//   offset  size   meaning
//   0       16384  bucket table: 4096 positions, one per word hash, of the
//                  first node of the bucket's tree (0 = empty bucket)
//   16384   ...    nodes and reference entries, appended in any mix
//
// A node (17 + s bytes) holds one word; within a bucket the nodes form a
// binary search tree in word order:
//
//   offset  size  meaning
//   0       4     position of the node of the words that sort before (0 = none)
//   4       4     position of the node of the words that sort after (0 = none)
//   8       4     the newest record reference of the word
//   12      4     position of the newest RefEntry, 0 while there is only one
//   16      1     high 4 bits p: leading characters shared with the word of
//                 the parent node (0 for a bucket's first node); low 4 bits s
//   17      s     the word's characters after the first p
//
// A RefEntry keeps one older reference r of a word and the distance d back
// to the word's previous entry (d = its own position for the first entry,
// so that stepping back reaches 0). With br and bd the bit lengths of r and
// d, and bits counted from the least significant bit of the first byte:
//
//   bits                    meaning
//   0 .. 4                  br
//   5 .. br+3               the low br-1 bits of r (its leading 1 is implied)
//   br+4 .. br+8            bd
//   br+9 .. br+bd+7         the low bd-1 bits of d (its leading 1 is implied)
//
// The entry occupies ceil((br + bd + 8) / 8) bytes; when bit br+bd+8 falls in
// the last byte it holds d's leading 1. Readers ignore that bit and above.
//
// A word's references, newest first: the node's own, then the entry at the
// node's entry position, then each earlier entry d bytes back, until a step
// back reaches position 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace common {

inline constexpr uint32_t kKeywordBucketCount = 4096;
inline constexpr uint32_t kKeywordTableSize = 4 * kKeywordBucketCount;
inline constexpr std::size_t kKeywordMaxLength = 15;
inline constexpr std::size_t kKeywordNodeHeader = 17;
// A node is read in one read of at most this many bytes.
inline constexpr std::size_t kKeywordNodeRead = 32;
inline constexpr std::size_t kRefEntryMaxSize = 9;
// References and distances must fit the 5-bit bit-length fields.
inline constexpr uint32_t kRefEntryValueMax = 0x7FFFFFFF;

using KeywordText = platform::Text<kKeywordMaxLength>;

// The bucket of a word: a CRC-16 (polynomial 1021h, start FFFFh) over its
// first three characters, low 12 bits.
uint16_t KeywordHash(std::string_view word);

// Character codes compared unsigned; a word that begins the other sorts first.
int CompareKeywords(std::string_view a, std::string_view b);

struct KeywordNode {
  uint32_t before = 0;
  uint32_t after = 0;
  int32_t reference = 0;
  uint32_t entry = 0;
  uint8_t shared = 0;  // p
  KeywordText suffix;  // the s characters after the shared ones

  std::size_t EncodedSize() const { return kKeywordNodeHeader + suffix.size(); }
};

// Writes the node's 17 + s bytes to `out`.
void EncodeKeywordNode(const KeywordNode& node, uint8_t* out);
// Parses a node from the `available` bytes read at its position; false when
// they do not hold the whole node.
bool DecodeKeywordNode(const uint8_t* bytes, std::size_t available, KeywordNode* node);

struct RefEntry {
  uint32_t reference = 0;
  uint32_t distance = 0;
};

// Writes the entry to `out` (kRefEntryMaxSize bytes) and answers its length;
// 0 when the reference or the distance is 0 or above kRefEntryValueMax.
std::size_t EncodeRefEntry(const RefEntry& entry, uint8_t* out);
// Parses an entry from the `available` bytes at its position; answers its
// length, 0 when the bytes do not form a whole entry.
std::size_t DecodeRefEntry(const uint8_t* bytes, std::size_t available, RefEntry* entry);

}  // namespace common
