// The journal's entries: appending header and page images, the book of
// what this change journalled, and the dialog file's commit and cut.
#include "engine/internal/save_journal.h"

#include <array>
#include <cstring>

#include "engine/file_services.h"
#include "engine/internal/engine_state.h"
#include "engine/internal/page_cache.h"
#include "engine/status.h"
#include "platform/bytes.h"

namespace engine {
namespace {

using platform::StoreI32;
using platform::StoreU16;

// Appends `bytes` at the end of the dialog file.
bool Append(IsamTable& table, const uint8_t* bytes, uint32_t count) {
  uint32_t end = 0;
  // The end is read from the file's size for each append, so it stays right after TruncateJournal
  // has cut the file.
  if (!FileSize(table.dialog_file, &end)) return false;
  if (end == 0) end = 1;  // byte 0 is not part of the entries
  // Cleared before the write, so that the next FlushDialogFileForJournal flushes even after an
  // append that failed halfway.
  table.journal.synced = false;
  return WriteAt(table.dialog_file, end, bytes, count);
}

// The first 16 bytes have the same layout for each section. From byte 16 the data header (section
// 0) holds the table's key count, taken from `table` and not from `state`, while an index holds
// its root, duplicates flag and own key count. The memset leaves the unused bytes zero.
void EncodeHeaderImage(const IsamTable& table, int section, const HeaderState& state,
                       uint8_t* image) {
  std::memset(image, 0, kHeaderImageBytes);
  StoreI32(image + 0, state.free_head);
  StoreI32(image + 4, state.free_count);
  StoreI32(image + 8, state.highest);
  StoreI32(image + 12, state.unit_size);
  if (section == 0) {
    StoreI32(image + 16, table.key_count);
  } else {
    StoreI32(image + 16, state.root);
    image[20] = state.duplicates ? 1 : 0;
    StoreI32(image + 22, state.key_count);
  }
}

// The link repair follows the image and belongs to the slot that the image names as free head;
// kNoLinkRepair means the entry restores the header alone.
void EncodeHeaderEntry(const IsamTable& table, int section, const HeaderState& before,
                       int32_t link_repair, uint8_t* entry) {
  StoreU16(entry, kJournalHeaderTag);
  StoreU16(entry + 2, static_cast<uint16_t>(section));
  EncodeHeaderImage(table, section, before, entry + 4);
  StoreI32(entry + 4 + kHeaderImageBytes, link_repair);
}

// Page numbers repeat from one index to the next, so a match needs both the index and the page.
bool BookHolds(const JournalBook& book, int index, int32_t page) {
  for (int i = 0; i < book.count; ++i) {
    if (book.pages[static_cast<std::size_t>(i)] == page &&
        book.indexes[static_cast<std::size_t>(i)] == index) {
      return true;
    }
  }
  return false;
}

bool BookAdd(JournalBook& book, int index, int32_t page) {
  if (book.count == JournalBook::kCapacity) return Fail(kErrJournalReplay);
  book.pages[static_cast<std::size_t>(book.count)] = page;
  book.indexes[static_cast<std::size_t>(book.count)] = static_cast<int16_t>(index);
  book.count += 1;
  return true;
}

}  // namespace

// The images in `start` are left as they are: they count only while their header_journalled flag
// is set.
void ResetJournalBook(IsamTable& table) {
  JournalBook& book = table.journal;
  book.count = 0;
  book.header_journalled.fill(false);
  book.records_added = false;
  book.records_removed = false;
  book.synced = false;
}

// Outside a unit each change begins with an empty book. Inside one the book carries over, so a
// page or header journalled by an earlier change of the unit is not journalled again.
bool BeginJournalledChange(IsamTable& table) {
  if (!table.unit.open) {
    ResetJournalBook(table);
    return true;
  }
  // A unit that could not take one more operation's pages ends here: what
  // it did so far is kept, and the rest goes into a new journal.
  if (table.journal.count > kUnitPageReserveLimit) {
    return CommitJournal(table, kErrRolledBackChange);
  }
  return true;
}

bool HeaderJournalled(const IsamTable& table, int section) {
  return table.journal.header_journalled[static_cast<std::size_t>(section)];
}

// Valid only when HeaderJournalled is true for the section; otherwise this is a leftover of an
// earlier change.
const HeaderState& JournalledHeader(const IsamTable& table, int section) {
  return table.journal.start[static_cast<std::size_t>(section)];
}

void NoteHeaderJournalled(IsamTable& table, int section, const HeaderState& image) {
  table.journal.header_journalled[static_cast<std::size_t>(section)] = true;
  table.journal.start[static_cast<std::size_t>(section)] = image;
}

// The header is noted only after its entry was appended, so a failed write does not leave the book
// claiming an image the journal lacks.
bool JournalHeaderOnce(IsamTable& table, int section, const HeaderState& before,
                       int32_t link_repair) {
  if (HeaderJournalled(table, section)) return true;
  if (!JournalHeaderEntry(table, section, before, link_repair)) return false;
  NoteHeaderJournalled(table, section, before);
  return true;
}

// Call this after AllocateSlot and before the slot is overwritten. With the chain 7 -> 4,
// allocation takes 7 and sets free_head to 4; the entry then holds the header with free head 7 and
// link repair 4, which puts the link back into slot 7.
bool JournalSlotTaken(IsamTable& table, int section, const HeaderState& before_change,
                      const HeaderState& before_allocation, int32_t slot) {
  const HeaderState& state = table.states[static_cast<std::size_t>(section)];
  const bool reused = state.reused_free_slot;
  // A page journalled since the cut gets its image back from the journal;
  // its link must not be written over it.
  const bool repair = reused && !(section != 0 && BookHolds(table.journal, section, slot));
  // AllocateSlot has already moved the head on, so free_head now equals the link that stood in the
  // taken slot.
  const int32_t link = state.free_head;
  bool ok = true;
  if (!HeaderJournalled(table, section)) {
    // One entry can do both jobs only if the header from the start of the change names this slot
    // as its free head. Otherwise a pair is needed: one entry to name the slot, one to restore the
    // counters.
    const bool first_taken = repair && before_change.free_head == slot;
    ok = JournalHeaderOnce(table, section, before_change, first_taken ? link : kNoLinkRepair);
    if (ok && repair && !first_taken) {
      ok = JournalLinkRepairEntries(table, section, before_allocation, link, before_change);
    }
  } else if (repair) {
    ok = JournalLinkRepairEntries(table, section, before_allocation, link,
                                  JournalledHeader(table, section));
  }
  // Booking a taken page keeps JournalPageEntry from later storing its new contents as if they
  // were the old ones.
  if (ok && section != 0 && !BookHolds(table.journal, section, slot)) {
    ok = BookAdd(table.journal, section, slot);
  }
  return ok;
}

bool JournalHeaderEntry(IsamTable& table, int section, const HeaderState& before,
                        int32_t link_repair) {
  uint8_t entry[kHeaderEntryBytes];
  EncodeHeaderEntry(table, section, before, link_repair, entry);
  return Append(table, entry, kHeaderEntryBytes);
}

bool JournalLinkRepairEntries(IsamTable& table, int section, const HeaderState& before_allocation,
                              int32_t link_repair, const HeaderState& before_change) {
  // One write: a replay that applied the first without the second would end
  // with the counters of the middle of the change.
  uint8_t entries[2 * kHeaderEntryBytes];
  // The order counts. If slot 5 with link 3 is taken in a change that began with free head 9, the
  // first entry says head 5, repair 3, and the second brings back head 9.
  EncodeHeaderEntry(table, section, before_allocation, link_repair, entries);
  EncodeHeaderEntry(table, section, before_change, kNoLinkRepair, entries + kHeaderEntryBytes);
  return Append(table, entries, 2 * kHeaderEntryBytes);
}

// Sets `written` only when an entry was appended; a page already in the book succeeds without one,
// since its older image is the one an undo needs.
bool JournalPageEntry(IsamTable& table, int index, int32_t page, const WidePage& buffer,
                      bool* written) {
  *written = false;
  JournalBook& book = table.journal;
  if (BookHolds(book, index, page)) return true;
  const int n = buffer.count();
  const int k = table.states[index].key_length;
  // Only a page that holds entries has an image; a change never touches more
  // pages than the list holds.
  if (n > kPageMaxItems) return FailDamaged(kErrDamagedPage, DamageSite::kPageItemCount);
  if (n < 1) return FailDamaged(kErrDamagedPage, DamageSite::kTreeShape);
  // Checked before the append, so that no image reaches the file without a place in the book, and
  // the BookAdd below cannot fail.
  if (book.count == JournalBook::kCapacity) return Fail(kErrJournalReplay);
  // Packing and the index number change the bytes, so they are applied to a copy while the
  // caller's buffer stays in its wide form.
  WidePage image = buffer;
  PackPage(image, k);
  StoreU16(image.bytes.data() + 2, static_cast<uint16_t>(index));
  const uint32_t used = UsedPageBytes(n, k);
  // The page number and child 0 follow directly after the used bytes, which makes the entry's
  // length depend on the item count.
  StoreI32(image.bytes.data() + used, page);
  StoreI32(image.bytes.data() + used + 4, buffer.child(0));
  if (!Append(table, image.bytes.data(), used + 8)) return false;
  BookAdd(book, index, page);
  *written = true;
  return true;
}

bool JournalPageOnce(IsamTable& table, const WidePage* buffer) {
  if (!table.save_mode) return true;
  int index = 0;
  int32_t page = 0;
  // A buffer that stands for no page of this table has nothing to journal and counts as success.
  if (!PageOfBuffer(buffer, table, &index, &page)) return true;
  bool written = false;
  if (!JournalPageEntry(table, index, page, *buffer, &written)) return false;
  if (written) MarkJournalled(buffer);
  return true;
}

// Call this before overwriting what the journal protects. Repeated calls without an append in
// between cost one flush.
bool FlushDialogFileForJournal(IsamTable& table) {
  if (!FlushesLocally(table) || !table.dialog_file.is_open() || table.journal.synced) return true;
  if (!FlushFile(table.dialog_file, false)) return false;
  table.journal.synced = true;
  return true;
}

bool TruncateJournal(IsamTable& table) {
  ResetJournalBook(table);
  if (!table.dialog_file.is_open()) return true;
  // Byte 0 stays, which leaves the size of 1 that JournalIsEmpty looks for.
  if (!TruncateFile(table.dialog_file, 1)) return false;
  if (FlushesLocally(table)) {
    // Until the cut is on the medium, a crash could bring the old entries back and undo a change
    // that was kept.
    if (!FlushFile(table.dialog_file, false)) return false;
    ClearJournalledMarks();
    table.journal.synced = true;
  }
  return true;
}

// Tells a failed cut from a failed flush after the cut. The status of that failure is kept, and a
// size that cannot be read counts as not empty.
bool JournalIsEmpty(IsamTable& table) {
  uint32_t size = 0;
  bool ok = true;
  WithStatusKept([&] { ok = FileSize(table.dialog_file, &size); });
  return ok && size == 1;
}

}  // namespace engine
