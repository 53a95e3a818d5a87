// B-tree index pages: the packed form on disk, the widened form in memory,
// the order of entries and the search inside one page.
//
// The layout of a page on disk is in disk_format.h.
//
// In memory (WidePage) every item has room for a 35-character key: the same
// layout with k = 35, items at a fixed 44-byte stride, so that a page can be
// searched by position. Packing moves items 2..n down to the stride k + 9;
// unpacking moves them back up. With k = 35 both forms are identical.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/disk_format.h"
#include "engine/internal/table.h"
#include "engine/key_text.h"
#include "platform/bytes.h"
#include "platform/text.h"

namespace engine {

inline constexpr int kPageMinItems = 31;   // every page but the root, between changes
inline constexpr int kWideItemBytes = 44;  // record 4, child 4, key field 36
inline constexpr int kWideKeyFieldBytes = kMaxKeyLength + 1;
inline constexpr int kWidePageBytes = kPageHeaderBytes + kPageMaxItems * kWideItemBytes;  // 2734
// A page buffer: the widened page, 8 spare bytes for a journal trailer and
// the 4-byte reference to its buffer node.
inline constexpr int kPageBufferBytes = kWidePageBytes + 8 + 4;  // 2746

// Bytes of a page of n items that carry data on disk.
inline constexpr uint32_t UsedPageBytes(int n, int key_length) {
  return static_cast<uint32_t>(kPageHeaderBytes + n * DiskItemBytes(key_length));
}

// One item in the widened form: record number, right child, key field.
struct WideItem {
  std::array<uint8_t, kWideItemBytes> bytes{};

  int32_t record() const { return platform::LoadI32(bytes.data()); }
  int32_t child() const { return platform::LoadI32(bytes.data() + 4); }
  void set_record(int32_t r) { platform::StoreI32(bytes.data(), r); }
  void set_child(int32_t c) { platform::StoreI32(bytes.data() + 4, c); }
  const uint8_t* key_field() const { return bytes.data() + 8; }
  void set_key(const KeyText& key) { key.ToField(bytes.data() + 8, kMaxKeyLength); }
  KeyText key() const { return KeyText::FromField(key_field(), kMaxKeyLength); }
};

// A page in the widened form. Items are numbered 1..count(); child(0) is
// the leftmost child and child(j) the right child of item j. Callers keep
// 0 <= j <= 62; the page itself keeps every access inside its bytes.
struct WidePage {
  std::array<uint8_t, kPageBufferBytes> bytes{};

  int count() const { return platform::LoadU16(bytes.data()); }
  void set_count(int n) { platform::StoreU16(bytes.data(), static_cast<uint16_t>(n)); }

  uint8_t* item(int j) { return bytes.data() + kPageHeaderBytes + (j - 1) * kWideItemBytes; }
  const uint8_t* item(int j) const {
    return bytes.data() + kPageHeaderBytes + (j - 1) * kWideItemBytes;
  }

  int32_t record(int j) const { return platform::LoadI32(item(j)); }
  void set_record(int j, int32_t r) { platform::StoreI32(item(j), r); }
  int32_t child(int j) const {
    return j == 0 ? platform::LoadI32(bytes.data() + 2) : platform::LoadI32(item(j) + 4);
  }
  void set_child(int j, int32_t c) {
    platform::StoreI32(j == 0 ? bytes.data() + 2 : item(j) + 4, c);
  }
  const uint8_t* key_field(int j) const { return item(j) + 8; }
  KeyText key(int j) const { return KeyText::FromField(key_field(j), kMaxKeyLength); }
  void set_key(int j, const KeyText& k) { k.ToField(item(j) + 8, kMaxKeyLength); }

  WideItem GetItem(int j) const {
    WideItem out;
    std::memcpy(out.bytes.data(), item(j), kWideItemBytes);
    return out;
  }
  void PutItem(int j, const WideItem& in) { std::memcpy(item(j), in.bytes.data(), kWideItemBytes); }
  // Moves `n` items starting at item `from` so that they start at item `to`.
  void MoveItems(int from, int to, int n) {
    if (n > 0) std::memmove(item(to), item(from), static_cast<std::size_t>(n) * kWideItemBytes);
  }
  // Copies `n` items of `source` starting at `from` to this page at `to`.
  void CopyItemsFrom(const WidePage& source, int from, int to, int n) {
    if (n > 0) {
      std::memmove(item(to), source.item(from), static_cast<std::size_t>(n) * kWideItemBytes);
    }
  }
};

// Converts between the disk form (items at k + 9 bytes) and the widened
// form, in place. The count must already be checked (0..62).
void PackPage(WidePage& page, int key_length);
void UnpackPage(WidePage& page, int key_length);

// Checks a page just read and widened: count 0..62, every key length at
// most the index's key length, every child in 0..highest. False when the
// page is damaged.
bool PageIsSound(const WidePage& page, int key_length, int32_t highest);

// Order of entries: keys as unsigned bytes, a shorter key first on an equal
// prefix; with duplicates allowed, equal keys by record number.
int CompareEntry(const uint8_t* key, int key_length, int32_t record, const uint8_t* key_field,
                 int32_t item_record, bool duplicates);

// Result of a binary search inside one page. found: item `position` equals
// the entry. Not found: the entry belongs between item `position` and item
// `position` + 1, in the subtree of child(position).
struct PageSearchResult {
  bool found = false;
  int position = 0;
};
PageSearchResult SearchPage(const WidePage& page, const KeyText& key, int32_t record,
                            bool duplicates);

}  // namespace engine
