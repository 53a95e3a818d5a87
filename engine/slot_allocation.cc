/*
 * Hands out and takes back numbered slots: records in the data file (section 0) and pages in the
 * index file (other sections). Each section has its own chain of free slots, linked through the
 * first four bytes of each slot, and allocation takes the chain's head before it extends the
 * section. Only the header state in memory changes here; callers journal and write the headers.
 */
#include "engine/internal/slot_allocation.h"

#include <algorithm>

#include "engine/file_services.h"
#include "engine/internal/engine_state.h"
#include "engine/status.h"
#include "platform/bytes.h"

namespace engine {
namespace {

FileBlock& SectionFile(IsamTable& table, int section) {
  return section == 0 ? table.data_file : table.index_file;
}

}  // namespace

// Computed in 64 bits, so a large number is refused instead of wrapping. In the index file a row
// holds one page for each index, and section_offset picks the page within the row.
bool SlotOffset(const IsamTable& table, int section, int32_t number, uint32_t* offset) {
  int64_t position;
  if (section == 0) {
    position = static_cast<int64_t>(number) * table.states[0].unit_size;
  } else {
    position = static_cast<int64_t>(number) * table.row_size + table.states[section].section_offset;
  }
  if (position < 0 || position > 0xFFFFFFFFll) return Fail(kErrDosFailure);
  *offset = static_cast<uint32_t>(position);
  return true;
}

bool DataFileHoldsRecords(IsamTable& table, int32_t number) {
  uint32_t size = 0;
  if (!FileSize(table.data_file, &size)) return false;
  // Record 0 takes space too: record 4 of length 100 ends at byte 500.
  const int64_t needed = (static_cast<int64_t>(number) + 1) * table.states[0].unit_size;
  if (static_cast<int64_t>(size) < needed)
    return FailDamaged(kErrShortRead, DamageSite::kDataFileShort);
  return true;
}

bool AllocateSlot(IsamTable& table, int section, int32_t* number) {
  HeaderState& state = table.states[section];
  state.header_dirty = true;
  if (state.free_head == -1) {
    if (state.highest < 0) return FailDamaged(kErrFreeChain, DamageSite::kFreeChainHighest);
    if (state.highest == INT32_MAX) return Fail(kErrShortWrite);  // no number left
    // A new record goes right after record `highest`.
    if (section == 0 && !DataFileHoldsRecords(table, state.highest)) return false;
    state.reused_free_slot = false;
    state.highest = platform::WrapAdd32(state.highest, 1);
    int32_t fresh = state.highest;
    if (section != 0) {
      // The new page's row must follow rows the file holds. row_count comes
      // from the headers, and a damaged header (or one replayed from a
      // damaged journal) can claim rows the file does not have; the page
      // would then be written far past the end of the file. So the file's
      // size decides.
      int64_t position = static_cast<int64_t>(fresh) * table.row_size;
      // Leaves room for the whole row, so that its end still fits a 32-bit offset.
      bool ok = position <= 0xFFFFFFFFll - table.row_size;
      if (!ok) Fail(kErrDosFailure);
      uint32_t size = 0;
      if (ok) ok = FileSize(table.index_file, &size);
      if (ok && size < position) ok = FailDamaged(kErrShortRead, DamageSite::kIndexFileShort);
      // A row within row_count that the file holds in full may already carry pages of other
      // indexes, so it is not zeroed. If this index grows from 5 to 6 while row_count is 8, row 6
      // is used as it stands.
      if (ok && (fresh > table.row_count || size < position + table.row_size)) {
        ok = WriteZeros(table.index_file, static_cast<uint32_t>(position),
                        static_cast<uint32_t>(table.row_size));
      }
      if (!ok) {
        // Takes the number back, so that a failed extension leaves `highest` as it was.
        state.highest = platform::WrapAdd32(state.highest, -1);
        return false;
      }
      table.row_count = std::max(table.row_count, fresh);
    }
    *number = fresh;
    return true;
  }
  int32_t head = state.free_head;
  // Slot 0 is never free, as it holds the header in the data file; -1 was handled above.
  if (head < 1 || head > state.highest)
    return FailDamaged(kErrFreeChain, DamageSite::kFreeChainHead);
  uint32_t offset = 0;
  if (!SlotOffset(table, section, head, &offset)) return false;
  uint8_t link_bytes[4];
  if (!ReadAt(SectionFile(table, section), offset, link_bytes, 4)) return false;
  int32_t link = platform::LoadI32(link_bytes);
  // The link is checked before the state changes, so a damaged chain is reported with its head and
  // count untouched.
  if (link != -1 && (link < 1 || link > state.highest)) {
    return FailDamaged(kErrFreeChain, DamageSite::kFreeChainLink);
  }
  // A chain longer than its count.
  if (state.free_count < 1) return FailDamaged(kErrFreeChain, DamageSite::kFreeChainCount);
  *number = head;
  state.free_head = link;
  // JournalSlotTaken and RecordInsert read this flag to tell a reused slot, which has a link to
  // restore, from a new one.
  state.reused_free_slot = true;
  state.free_count -= 1;
  return true;
}

// The freed slot becomes the head: with head 4, freeing 7 writes 4 into slot 7 and sets the head
// to 7. This overwrites four bytes of the slot, so in save mode they must be journalled first.
bool FreeSlot(IsamTable& table, int section, int32_t number) {
  HeaderState& state = table.states[section];
  state.header_dirty = true;
  uint32_t offset = 0;
  if (!SlotOffset(table, section, number, &offset)) return false;
  uint8_t link_bytes[4];
  platform::StoreI32(link_bytes, state.free_head);
  // Written before the head moves; if it fails, the head and count still describe the old chain.
  if (!WriteAt(SectionFile(table, section), offset, link_bytes, 4)) return false;
  state.free_head = number;
  state.free_count = platform::WrapAdd32(state.free_count, 1);
  return true;
}

}  // namespace engine
