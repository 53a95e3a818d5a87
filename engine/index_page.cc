/*
 * Converts index pages between packed and widened form in place, checks them and searches them. A
 * page read from disk is unpacked, then checked, then searched; SearchPage relies on CompareEntry
 * for the order of entries.
 */
#include "engine/internal/index_page.h"

#include <algorithm>

namespace engine {

void PackPage(WidePage& page, int key_length) {
  const int n = page.count();
  const int stride = DiskItemBytes(key_length);
  if (stride == kWideItemBytes || n < 2) return;
  uint8_t* base = page.bytes.data() + kPageHeaderBytes;
  // Item 1 lies at the same place in both forms. Going upwards, each target ends before the next
  // item's source: with key length 10, item 2 moves from byte 44 to 19.
  for (int j = 2; j <= n; ++j) {
    std::memmove(base + (j - 1) * stride, base + (j - 1) * kWideItemBytes,
                 static_cast<std::size_t>(stride));
  }
}

void UnpackPage(WidePage& page, int key_length) {
  const int n = page.count();
  const int stride = DiskItemBytes(key_length);
  if (stride == kWideItemBytes || n < 2) return;
  uint8_t* base = page.bytes.data() + kPageHeaderBytes;
  // Runs from the last item down: with key length 10, widening item 2 to bytes 44..62 would
  // overwrite packed item 3 at 38..56.
  for (int j = n; j >= 2; --j) {
    std::memmove(base + (j - 1) * kWideItemBytes, base + (j - 1) * stride,
                 static_cast<std::size_t>(stride));
  }
}

bool PageIsSound(const WidePage& page, int key_length, int32_t highest) {
  const int n = page.count();
  if (n > kPageMaxItems) return false;
  auto child_ok = [highest](int32_t c) { return c >= 0 && c <= highest; };
  if (!child_ok(page.child(0))) return false;
  for (int j = 1; j <= n; ++j) {
    if (page.key_field(j)[0] > key_length) return false;
    if (!child_ok(page.child(j))) return false;
  }
  return true;
}

int CompareEntry(const uint8_t* key, int key_length, int32_t record, const uint8_t* key_field,
                 int32_t item_record, bool duplicates) {
  const int item_length = key_field[0];
  const int common = std::min(key_length, item_length);
  if (common > 0) {
    int c = std::memcmp(key, key_field + 1, static_cast<std::size_t>(common));
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (key_length != item_length) return key_length < item_length ? -1 : 1;
  if (!duplicates || record == item_record) return 0;
  return record < item_record ? -1 : 1;
}

PageSearchResult SearchPage(const WidePage& page, const KeyText& key, int32_t record,
                            bool duplicates) {
  // Keeps the search inside the page even if its count is too large.
  const int n = std::min(page.count(), kPageMaxItems);
  if (n == 0) return {false, 0};
  const auto* chars = reinterpret_cast<const uint8_t*>(key.data());
  const int length = static_cast<int>(key.size());
  int lo = 1;
  int hi = n;
  int mid = 0;
  do {
    mid = (lo + hi) / 2;
    int c = CompareEntry(chars, length, record, page.key_field(mid), page.record(mid), duplicates);
    if (c <= 0) hi = mid - 1;
    if (c >= 0) lo = mid + 1;
  } while (hi >= lo);
  // A match moves both bounds past `mid`, leaving them 2 apart; a miss leaves them 1 apart, with
  // `hi` on the last smaller item. With 3 items and a match on item 2, `hi` is 1 and `lo` 3.
  if (lo - hi == 2) return {true, mid};
  return {false, hi};
}

}  // namespace engine
