/*
 * Converts index nodes and reference entries between structs and their packed bytes, and supplies
 * the hash that picks a word's bucket and the order used inside its tree. Decoders check the
 * available length before touching the result, so a failed decode leaves it unchanged. Writers and
 * readers of the file must agree on the hash and the order, or stored words can no longer be
 * found.
 */
#include "common/host/keyword_index_format.h"

#include <array>
#include <bit>
#include <cstring>

#include "platform/bytes.h"

namespace common {
namespace {

constexpr std::array<uint16_t, 256> CrcTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    // Bits shifted above bit 15 do no harm, since only bit 15 is tested and the final cast drops
    // them. For i = 1, seven shifts give 8000h and the eighth gives 11021h, stored as 1021h.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    table[i] = static_cast<uint16_t>(crc);
  }
  return table;
}
constexpr std::array<uint16_t, 256> kCrcTable = CrcTable();
static_assert(kCrcTable[1] == 0x1021 && kCrcTable[2] == 0x2042 && kCrcTable[255] == 0x1EF0);

// Bits numbered from the least significant bit of the first byte.
void PutBits(uint8_t* bytes, std::size_t limit_bits, std::size_t at, uint32_t value,
             unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    std::size_t pos = at + i;
    // Bits past the entry's last byte are dropped, which only the final bit of a distance can be.
    if (pos >= limit_bits) return;
    if ((value >> i) & 1) bytes[pos / 8] |= static_cast<uint8_t>(1u << (pos % 8));
  }
}
uint32_t GetBits(const uint8_t* bytes, std::size_t at, unsigned count) {
  uint32_t value = 0;
  for (unsigned i = 0; i < count; ++i) {
    std::size_t pos = at + i;
    value |= static_cast<uint32_t>((bytes[pos / 8] >> (pos % 8)) & 1) << i;
  }
  return value;
}

}  // namespace

uint16_t KeywordHash(std::string_view word) {
  uint16_t h = 0xFFFF;
  for (std::size_t i = 0; i < word.size() && i < 3; ++i) {
    uint8_t c = static_cast<uint8_t>(word[i]);
    // The new character enters at the low end and the outgoing high byte picks the table value.
    // For "A", FF41h xor 1EF0h gives E1B1h, and the low 12 bits make bucket 433.
    h = static_cast<uint16_t>(((h << 8) | c) ^ kCrcTable[h >> 8]);
  }
  return static_cast<uint16_t>(h % kKeywordBucketCount);
}

int CompareKeywords(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c < 0 ? -1 : 1;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

void EncodeKeywordNode(const KeywordNode& node, uint8_t* out) {
  platform::StoreU32(out + 0, node.before);
  platform::StoreU32(out + 4, node.after);
  platform::StoreI32(out + 8, node.reference);
  platform::StoreU32(out + 12, node.entry);
  // Three shared characters and a suffix of four give 34h. A shared count above 15 would lose its
  // high bits here.
  out[16] = static_cast<uint8_t>(((node.shared & 0x0F) << 4) | (node.suffix.size() & 0x0F));
  std::memcpy(out + kKeywordNodeHeader, node.suffix.data(), node.suffix.size());
}

bool DecodeKeywordNode(const uint8_t* bytes, std::size_t available, KeywordNode* node) {
  if (available < kKeywordNodeHeader) return false;
  std::size_t s = bytes[16] & 0x0F;
  if (available < kKeywordNodeHeader + s) return false;
  node->before = platform::LoadU32(bytes + 0);
  node->after = platform::LoadU32(bytes + 4);
  node->reference = platform::LoadI32(bytes + 8);
  node->entry = platform::LoadU32(bytes + 12);
  node->shared = static_cast<uint8_t>(bytes[16] >> 4);
  node->suffix.Assign(std::string_view(reinterpret_cast<const char*>(bytes + 17), s));
  return true;
}

std::size_t EncodeRefEntry(const RefEntry& entry, uint8_t* out) {
  const uint32_t r = entry.reference;
  const uint32_t d = entry.distance;
  if (r == 0 || d == 0 || r > kRefEntryValueMax || d > kRefEntryValueMax) return 0;
  const unsigned br = static_cast<unsigned>(std::bit_width(r));
  const unsigned bd = static_cast<unsigned>(std::bit_width(d));
  // For r = 5 and d = 20 the bit lengths are 3 and 5, so the entry takes 23 / 8 = 2 bytes. d's
  // leading 1 would be bit 16 and is dropped. Two 31-bit values need 9 bytes, the maximum.
  const std::size_t length = (br + bd + 8 + 7) / 8;
  const std::size_t limit = 8 * length;
  // PutBits only sets bits, so the buffer must start at zero; all 9 bytes are cleared, even for a
  // shorter entry.
  std::memset(out, 0, kRefEntryMaxSize);
  PutBits(out, limit, 0, br, 5);
  PutBits(out, limit, 5, r, br - 1);
  PutBits(out, limit, br + 4, bd, 5);
  PutBits(out, limit, br + 9, d, bd);  // d's leading 1 stays when it fits the last byte
  return length;
}

std::size_t DecodeRefEntry(const uint8_t* bytes, std::size_t available, RefEntry* entry) {
  if (available < 1) return 0;
  const unsigned br = GetBits(bytes, 0, 5);
  // GetBits checks no bounds, so the second length field must be known to lie in the buffer first:
  // br = 3 needs 12 bits, hence two bytes.
  if (br == 0 || 8 * available < br + 9) return 0;
  const unsigned bd = GetBits(bytes, br + 4, 5);
  if (bd == 0) return 0;
  const std::size_t length = (br + bd + 8 + 7) / 8;
  if (available < length) return 0;
  entry->reference = (uint32_t{1} << (br - 1)) | GetBits(bytes, 5, br - 1);
  entry->distance = (uint32_t{1} << (bd - 1)) | GetBits(bytes, br + 9, bd - 1);
  return length;
}

}  // namespace common
