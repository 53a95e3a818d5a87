/*
 * Recovers the entries of an old index tree and inserts them into a table's rebuilt indexes.
 * SalvageEntries walks one old tree from its root, reading pages straight from the index file, and
 * returns the entries whose record number and key length are plausible. StoreEntries takes one
 * such list per index and passes each entry through the engine's key insertion, using the two
 * helpers at the end to open and close the table. Engine results arrive in a shared status, which
 * is cleared before opening and closing so that an earlier failure is not mistaken for a new one.
 */
#include <iostream>
#include <ostream>
#include <vector>

#include "engine/engine.h"
#include "platform/bytes.h"
#include "tools/isamtool/commands.h"
#include "tools/isamtool/repair.h"
#include "tools/isamtool/repair_file.h"

namespace isamtool {

std::vector<RepairEntry> SalvageEntries(const RepairLayout& layout, int index, bool* intact,
                                        std::ostream& out) {
  std::vector<RepairEntry> entries;
  // Index numbers start at 1 and the vector at 0, so index 1 reads element 0; callers must not
  // pass 0.
  const RepairIndex& definition = layout.indexes[static_cast<std::size_t>(index - 1)];
  *intact = definition.header_sound && definition.old_entries == 0 && definition.old_root == 0;
  // The early returns keep the verdict set above: an index recorded as empty is intact, while an
  // unsound header or a file that cannot be opened leaves it false.
  if (!definition.header_sound || definition.old_root == 0) return entries;
  RepairFile file(layout.names.index);
  engine::ClearStatus();
  if (!file.Open(/*read_only=*/true)) {
    engine::ClearStatus();
    return entries;
  }
  const int k = definition.key.key_length;
  const int32_t highest_page = definition.old_highest;
  const int32_t highest_record = layout.data.highest;
  // Pages that exist in the file and belong to the old tree's numbering.
  auto page_in_file = [&](int32_t page) {
    if (page < 1 || page > highest_page) return false;
    // The sum is done in 64 bits so that a large page number cannot wrap and pass. With a row size
    // of 1000, a section offset of 200 and a page size of 300, page 2 ends at 2500, so a file of
    // 2499 bytes fails.
    uint64_t end = static_cast<uint64_t>(page) * static_cast<uint64_t>(layout.row_size) +
                   static_cast<uint64_t>(definition.section_offset) +
                   static_cast<uint64_t>(definition.page_size);
    return end <= layout.index_file_size;
  };
  // Page numbers index this directly, leaving slot 0 unused; the max keeps a negative highest page
  // from producing a huge size.
  std::vector<uint8_t> visited(static_cast<std::size_t>(std::max(highest_page, 0)) + 1, 0);
  std::vector<int32_t> pending{definition.old_root};
  std::vector<uint8_t> page(static_cast<std::size_t>(definition.page_size));
  int64_t bad_pages = 0;
  int64_t bad_entries = 0;
  while (!pending.empty()) {
    int32_t number = pending.back();
    pending.pop_back();
    // The range test must come first because it bounds the index into visited. Refusing repeated
    // pages makes the walk end even if damaged links form a cycle.
    if (!page_in_file(number) || visited[static_cast<std::size_t>(number)] != 0) {
      ++bad_pages;
      continue;
    }
    visited[static_cast<std::size_t>(number)] = 1;
    uint32_t position = static_cast<uint32_t>(number) * static_cast<uint32_t>(layout.row_size) +
                        static_cast<uint32_t>(definition.section_offset);
    if (!file.ReadAt(position, page.data(), static_cast<uint32_t>(page.size()))) {
      engine::ClearStatus();
      ++bad_pages;
      continue;
    }
    int n = platform::LoadU16(page.data());
    // The count comes from disk and drives the item loop below, so it is checked before any item
    // is read.
    if (n < 1 || n > engine::kPageMaxItems) {
      ++bad_pages;
      continue;
    }
    int32_t leftmost = platform::LoadI32(page.data() + 2);
    if (leftmost != 0) pending.push_back(leftmost);
    for (int j = 0; j < n; ++j) {
      const uint8_t* item = page.data() + engine::kPageHeaderBytes + j * engine::DiskItemBytes(k);
      int32_t record = platform::LoadI32(item);
      int32_t child = platform::LoadI32(item + 4);
      // The child is queued before the entry is judged, so a bad entry does not cost the subtree
      // below it.
      if (child != 0) pending.push_back(child);
      const uint8_t* key_field = item + 8;
      // The first byte of the key field is its length: with a key length of 10, a value of 11 is
      // rejected.
      if (key_field[0] > k || record < 1 || record > highest_record) {
        ++bad_entries;
        continue;
      }
      entries.push_back(
          {record, engine::KeyText::FromField(key_field, static_cast<std::size_t>(k))});
    }
  }
  file.Close();
  engine::ClearStatus();
  if (bad_pages > 0) {
    out << "index " << index << ": " << bad_pages
        << " page references of the old tree were out of range, repeated or unreadable\n";
  }
  if (bad_entries > 0) {
    out << "index " << index << ": " << bad_entries
        << " entries of the old tree had a record number out of range or a bad key\n";
  }
  *intact = bad_pages == 0 && bad_entries == 0 &&
            static_cast<int64_t>(entries.size()) == definition.old_entries;
  // If the header recorded 120 entries and the walk found 118, the index is not intact even with
  // no bad page or entry. Entries are in the order pages were visited, not in key order.
  return entries;
}

bool StoreEntries(const RepairLayout& layout, const std::vector<std::vector<RepairEntry>>& entries,
                  RepairFigures* figures, std::ostream& out) {
  engine::IsamTable* table = OpenForRebuild(layout);
  if (table == nullptr) return false;
  bool ok = true;
  for (std::size_t i = 0; i < entries.size() && ok; ++i) {
    int64_t refused = 0;
    int64_t dead = 0;
    for (const RepairEntry& entry : entries[i]) {
      // Record numbers index free_records directly, so each must lie within it; a nonzero flag
      // marks a free record.
      if (layout.free_records[static_cast<std::size_t>(entry.record)] != 0) {
        ++dead;
        continue;
      }
      engine::KeyInsert(table, static_cast<int>(i + 1), entry.record, entry.key);
      if (engine::EngineOk()) {
        ++figures->entries;
      } else if (engine::EngineError() == engine::kErrDuplicateEntry) {
        // A duplicate is counted and skipped, whereas any other engine error ends the whole run.
        ++refused;
      } else {
        std::cerr << "isamtool: index " << i + 1 << ": cannot insert an entry: " << ErrorText()
                  << "\n";
        ok = false;
        break;
      }
    }
    if (refused > 0) out << "index " << i + 1 << ": " << refused << " repeated entries dropped\n";
    if (dead > 0) out << "index " << i + 1 << ": " << dead << " entries of free records dropped\n";
    figures->dropped_entries += refused + dead;
  }
  // Closing comes first in the expression so that the table is closed even after a failed
  // insertion.
  return CloseAfterRebuild(table) && ok;
}

engine::IsamTable* OpenForRebuild(const RepairLayout& layout) {
  engine::ClearStatus();
  engine::IsamTable* table = nullptr;
  engine::TableOpen(&table, layout.table_name, false, false, false, false);
  if (!engine::EngineOk()) {
    std::cerr << "isamtool: cannot open the table to rebuild its indexes: " << ErrorText() << "\n";
    return nullptr;
  }
  return table;
}

// Only the local pointer is handed to the engine by address, so the caller's copy is unchanged and
// must not be used afterwards.
bool CloseAfterRebuild(engine::IsamTable* table) {
  engine::ClearStatus();
  engine::TableClose(&table);
  if (engine::EngineOk()) return true;
  std::cerr << "isamtool: cannot close the table: " << ErrorText() << "\n";
  return false;
}

}  // namespace isamtool
