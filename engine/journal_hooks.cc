#include "engine/journal_hooks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "engine/buffer_pool_hooks.h"
#include "engine/data_alloc.h"
#include "engine/dialog_file.h"
#include "engine/file_services.h"
#include "engine/page_cache.h"
#include "engine/status.h"
#include "engine/table_files.h"
#include "platform/bytes.h"

namespace engine {
namespace {

using platform::LoadI32;
using platform::LoadU16;
using platform::LoadU32;
using platform::StoreI32;
using platform::StoreU16;
using platform::StoreU32;

constexpr uint8_t kRewriteMagic[4] = {'R', 'R', 'W', '1'};
// The rewrite entry up to the record bytes (magic, number, checksum).
constexpr uint32_t kRewriteHeadBytes = 12;

bool FlushesLocally(const IsamTable& table) {
  return table.net == nullptr || Engine().network_mode == 0;
}

// Appends `bytes` at the end of the dialog file.
bool Append(IsamTable& table, const uint8_t* bytes, uint32_t count) {
  uint32_t end = 0;
  if (!FileSize(table.dialog_file, &end)) return false;
  if (end == 0) end = 1;  // byte 0 is not part of the entries
  table.journal.synced = false;
  return WriteAt(table.dialog_file, end, bytes, count);
}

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

// Does slot `number` of `section` start inside its file or right at its end?
// A journal only holds slots that existed when it was written; one past the
// end (a damaged journal, or highest taken from a damaged header image)
// would grow the file by up to 4 GB.
bool SlotWithinFile(IsamTable& table, int section, int32_t number) {
  FileBlock& file = section == 0 ? table.data_file : table.index_file;
  uint32_t offset = 0;
  uint32_t size = 0;
  if (!SlotOffset(table, section, number, &offset) || !FileSize(file, &size)) return false;
  const uint32_t row =
      static_cast<uint32_t>(section == 0 ? 0 : table.states[section].section_offset);
  return offset - row <= size;
}

// One page image entry of `body` (index number onwards) for tag n.
bool ReplayPage(IsamTable& table, int n, const uint8_t* entry) {
  const int index = LoadU16(entry + 2);
  if (index < 1 || index > table.key_count) return false;
  const HeaderState& state = table.states[index];
  const int k = state.key_length;
  const uint32_t items = static_cast<uint32_t>(n * DiskItemBytes(k));
  const int32_t page = LoadI32(entry + kPageHeaderBytes + items);
  const int32_t child = LoadI32(entry + kPageHeaderBytes + items + 4);
  // Checked against the file, not against this station's highest page: a
  // station replaying another's journal may not have seen the pages that
  // station added before it died.
  if (page < 1 || !SlotWithinFile(table, index, page)) return false;
  std::array<uint8_t, kPageBufferBytes> packed{};
  StoreU16(packed.data(), static_cast<uint16_t>(n));
  StoreI32(packed.data() + 2, child);
  std::memcpy(packed.data() + kPageHeaderBytes, entry + kPageHeaderBytes, items);
  uint32_t offset = 0;
  if (!SlotOffset(table, index, page, &offset)) return false;
  return WriteAt(table.index_file, offset, packed.data(), kPageHeaderBytes + items);
}

// One header image entry (`entry` starts at the tag).
bool ReplayHeader(IsamTable& table, const uint8_t* entry) {
  const int section = LoadU16(entry + 2);
  if (section < 0 || section > table.key_count) return false;
  const uint8_t* image = entry + 4;
  const int32_t link_repair = LoadI32(entry + 4 + kHeaderImageBytes);
  HeaderState& state = table.states[section];
  const int32_t free_head = LoadI32(image + 0);
  const int32_t free_count = LoadI32(image + 4);
  const int32_t highest = LoadI32(image + 8);
  const int32_t unit_size = LoadI32(image + 12);
  // The image belongs to this table: same record length or page size, same
  // number of indexes.
  if (unit_size != state.unit_size) return false;
  if (section == 0 && (image[16] != static_cast<uint8_t>(table.key_count))) return false;
  if (link_repair != kNoLinkRepair) {
    if (free_head < 1 || free_head > std::max(state.highest, highest)) return false;
    if (!SlotWithinFile(table, section, free_head)) return false;
    state.free_head = link_repair;
    if (!FreeSlot(table, section, free_head)) return false;
  }
  state.free_head = free_head;
  state.free_count = free_count;
  state.highest = highest;
  if (section == 0) return WriteDataHeader(table);
  state.root = LoadI32(image + 16);
  state.duplicates = image[20] != 0;
  state.key_count = LoadI32(image + 22);
  return WriteKeyHeader(table, section);
}

uint32_t RewriteChecksum(const uint8_t* number, const uint8_t* bytes, uint32_t count) {
  uint32_t hash = 2166136261u;
  const auto mix = [&hash](uint8_t byte) {
    hash ^= byte;
    hash *= 16777619u;  // unsigned: wraps modulo 2^32
  };
  for (int i = 0; i < 4; ++i) mix(number[i]);
  for (uint32_t i = 0; i < count; ++i) mix(bytes[i]);
  return hash;
}

uint32_t RecordBytes(const IsamTable& table) {
  return static_cast<uint32_t>(table.states[0].unit_size);
}

// The record rewrite at the end of a journal whose first tag is the end
// tag. No entry, a foreign one or a torn one (its checksum) is no rewrite; a
// whole entry naming a record outside the data file is refused.
bool ReplayRecordRewrite(IsamTable& table, uint32_t size) {
  const uint32_t length = RecordBytes(table);
  if (size < 3 + kRewriteHeadBytes || size - 3 - kRewriteHeadBytes < length) return true;
  const uint32_t start = size - kRewriteHeadBytes - length;
  uint8_t head[kRewriteHeadBytes];
  if (!ReadAt(table.dialog_file, start, head, kRewriteHeadBytes)) return false;
  if (std::memcmp(head, kRewriteMagic, sizeof kRewriteMagic) != 0) return true;
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[length]);
  if (!bytes) return false;
  if (!ReadAt(table.dialog_file, start + kRewriteHeadBytes, bytes.get(), length)) return false;
  if (RewriteChecksum(head + 4, bytes.get(), length) != LoadU32(head + 8)) return true;
  const int32_t number = LoadI32(head + 4);
  uint32_t offset = 0;
  uint32_t file_size = 0;
  if (number < 1 || !SlotOffset(table, 0, number, &offset) ||
      !FileSize(table.data_file, &file_size)) {
    return false;
  }
  if (offset > file_size || file_size - offset < length) return false;
  return WriteAt(table.data_file, offset, bytes.get(), length);
}

// Reads and applies the entries from offset 1 to the end tag or the end of
// the file. An entry cut off by the end of the file is ignored.
bool ReplayEntries(IsamTable& table, uint32_t size) {
  std::array<uint8_t, kPageBufferBytes + 8> entry{};
  uint32_t position = 1;
  while (position + 2 <= size) {
    if (!ReadAt(table.dialog_file, position, entry.data(), 2)) return false;
    const uint16_t tag = LoadU16(entry.data());
    if (tag == kJournalEndTag) return position == 1 ? ReplayRecordRewrite(table, size) : true;
    if (tag == kJournalHeaderTag) {
      if (position + kHeaderEntryBytes > size) return true;
      if (!ReadAt(table.dialog_file, position, entry.data(), kHeaderEntryBytes)) return false;
      if (!ReplayHeader(table, entry.data())) return false;
      position += kHeaderEntryBytes;
      continue;
    }
    if (tag < 1 || tag > kPageMaxItems) return false;
    if (position + 4 > size) return true;
    if (!ReadAt(table.dialog_file, position + 2, entry.data() + 2, 2)) return false;
    const int index = LoadU16(entry.data() + 2);
    if (index < 1 || index > table.key_count) return false;
    const uint32_t length =
        UsedPageBytes(tag, table.states[index].key_length) + 8;  // page number, leftmost child
    if (position + length > size) return true;
    if (!ReadAt(table.dialog_file, position, entry.data(), length)) return false;
    if (!ReplayPage(table, tag, entry.data())) return false;
    position += length;
  }
  return true;
}

void EncodeHeaderEntry(const IsamTable& table, int section, const HeaderState& before,
                       int32_t link_repair, uint8_t* entry) {
  StoreU16(entry, kJournalHeaderTag);
  StoreU16(entry + 2, static_cast<uint16_t>(section));
  EncodeHeaderImage(table, section, before, entry + 4);
  StoreI32(entry + 4 + kHeaderImageBytes, link_repair);
}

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

void ResetJournalBook(IsamTable& table) {
  JournalBook& book = table.journal;
  book.count = 0;
  book.header_journalled.fill(false);
  book.records_added = false;
  book.records_removed = false;
  book.synced = false;
}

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

const HeaderState& JournalledHeader(const IsamTable& table, int section) {
  return table.journal.start[static_cast<std::size_t>(section)];
}

void NoteHeaderJournalled(IsamTable& table, int section, const HeaderState& image) {
  table.journal.header_journalled[static_cast<std::size_t>(section)] = true;
  table.journal.start[static_cast<std::size_t>(section)] = image;
}

bool JournalHeaderOnce(IsamTable& table, int section, const HeaderState& before,
                       int32_t link_repair) {
  if (HeaderJournalled(table, section)) return true;
  if (!JournalHeaderEntry(table, section, before, link_repair)) return false;
  NoteHeaderJournalled(table, section, before);
  return true;
}

bool JournalSlotTaken(IsamTable& table, int section, const HeaderState& before_change,
                      const HeaderState& before_allocation, int32_t slot) {
  const HeaderState& state = table.states[static_cast<std::size_t>(section)];
  const bool reused = state.reused_free_slot;
  // A page journalled since the cut gets its image back from the journal;
  // its link must not be written over it.
  const bool repair = reused && !(section != 0 && BookHolds(table.journal, section, slot));
  const int32_t link = state.free_head;
  bool ok = true;
  if (!HeaderJournalled(table, section)) {
    const bool first_taken = repair && before_change.free_head == slot;
    ok = JournalHeaderOnce(table, section, before_change, first_taken ? link : kNoLinkRepair);
    if (ok && repair && !first_taken) {
      ok = JournalLinkRepairEntries(table, section, before_allocation, link, before_change);
    }
  } else if (repair) {
    ok = JournalLinkRepairEntries(table, section, before_allocation, link,
                                  JournalledHeader(table, section));
  }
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
  EncodeHeaderEntry(table, section, before_allocation, link_repair, entries);
  EncodeHeaderEntry(table, section, before_change, kNoLinkRepair, entries + kHeaderEntryBytes);
  return Append(table, entries, 2 * kHeaderEntryBytes);
}

bool JournalPageEntry(IsamTable& table, int index, int32_t page, const WidePage& buffer,
                      bool* written) {
  *written = false;
  JournalBook& book = table.journal;
  if (BookHolds(book, index, page)) return true;
  const int n = buffer.count();
  const int k = table.states[index].key_length;
  // Only a page that holds entries has an image; a change never touches more
  // pages than the list holds.
  if (n < 1 || n > kPageMaxItems) return Fail(kErrDamagedPage);
  if (book.count == JournalBook::kCapacity) return Fail(kErrJournalReplay);
  WidePage image = buffer;
  PackPage(image, k);
  StoreU16(image.bytes.data() + 2, static_cast<uint16_t>(index));
  const uint32_t used = UsedPageBytes(n, k);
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
  if (!PageOfBuffer(buffer, table, &index, &page)) return true;
  bool written = false;
  if (!JournalPageEntry(table, index, page, *buffer, &written)) return false;
  if (written) MarkJournalled(buffer);
  return true;
}

bool FlushDialogFileForJournal(IsamTable& table) {
  if (!FlushesLocally(table) || !table.dialog_file.is_open() || table.journal.synced) return true;
  if (!FlushFile(table.dialog_file, false)) return false;
  table.journal.synced = true;
  return true;
}

bool TruncateJournal(IsamTable& table) {
  ResetJournalBook(table);
  if (!table.dialog_file.is_open()) return true;
  if (!TruncateFile(table.dialog_file, 1)) return false;
  if (FlushesLocally(table)) {
    if (!FlushFile(table.dialog_file, false)) return false;
    ClearJournalledMarks();
    table.journal.synced = true;
  }
  return true;
}

bool JournalIsEmpty(IsamTable& table) {
  uint32_t size = 0;
  bool ok = true;
  WithStatusKept([&] { ok = FileSize(table.dialog_file, &size); });
  return ok && size == 1;
}

bool ReplayJournal(IsamTable& table) {
  if (table.read_only) return Fail(kErrReplayReadOnly);
  ResetJournalBook(table);
  DropTablePages(table);
  for (int i = 1; i <= table.key_count; ++i) table.states[i].path_valid = false;
  const uint8_t zero = 0;
  uint32_t size = 0;
  table.journal.synced = false;
  if (!WriteAt(table.dialog_file, 0, &zero, 1) || !FileSize(table.dialog_file, &size)) {
    return Fail(kErrJournalReplay);
  }
  if (!ReplayEntries(table, size)) return Fail(kErrJournalReplay);
  if (FlushesLocally(table)) {
    bool ok = true;
    if (table.states[0].header_dirty || !table.save_mode) ok = WriteDataHeader(table);
    if (ok) ok = FlushFile(table.data_file, false);
    if (ok && table.key_count > 0) ok = FlushFile(table.index_file, false);
    if (!ok) return Fail(kErrJournalReplay);
  }
  if (!TruncateJournal(table)) return Fail(kErrJournalReplay);
  return true;
}

bool TrimIndexRows(IsamTable& table) {
  if (table.key_count == 0 || table.row_size <= 0) return true;
  int32_t rows = 0;
  for (int i = 1; i <= table.key_count; ++i) rows = std::max(rows, table.states[i].highest);
  const int64_t expected = (static_cast<int64_t>(rows) + 1) * table.row_size;
  uint32_t size = 0;
  if (!FileSize(table.index_file, &size)) return false;
  if (size > expected && !TruncateFile(table.index_file, static_cast<uint32_t>(expected))) {
    return false;
  }
  table.row_count = rows;
  return true;
}

namespace {

// After a replay: the headers on disk are the ones the journal left (a unit
// may have changed several); memory takes them again.
bool ReloadHeaders(IsamTable& table) {
  DataHeaderImage header;
  bool ok = ReadDataHeader(table.data_file, &header);
  if (ok) {
    HeaderState& state = table.states[0];
    state.free_head = header.free_head;
    state.free_count = header.free_count;
    state.highest = header.highest;
    state.header_dirty = false;
  }
  for (int i = 1; ok && i <= table.key_count; ++i) {
    ok = ReadKeyHeader(table, i);
    if (ok) table.states[i].header_dirty = false;
  }
  return ok && TrimIndexRows(table);
}

// The first half of a commit: the dialog file committed, then every page
// and header the journal undoes written, and the files written committed.
bool WriteUnitFiles(IsamTable& table) {
  const JournalBook& book = table.journal;
  bool index_written = book.count > 0;
  for (int i = 1; i <= table.key_count; ++i)
    index_written = index_written || HeaderJournalled(table, i);
  const bool data_written =
      book.records_added || book.records_removed || table.states[0].header_dirty;
  const bool local = FlushesLocally(table);
  bool ok = FlushDialogFileForJournal(table);
  if (ok) ok = WriteBackWithHeaders(table, false);
  if (ok && table.states[0].header_dirty) ok = WriteDataHeader(table);
  if (ok && local && index_written && table.key_count > 0) ok = FlushFile(table.index_file, false);
  if (ok && local && data_written) ok = FlushFile(table.data_file, false);
  return ok;
}

// Appends the end tag, the padding and the record rewrite entry for record
// `number` (see the header).
bool AppendRecordRewrite(IsamTable& table, int32_t number, const uint8_t* bytes) {
  const uint32_t length = RecordBytes(table);
  uint32_t end = 0;
  if (!FileSize(table.dialog_file, &end)) return false;
  if (end == 0) end = 1;
  const uint64_t floor = static_cast<uint64_t>(SharedDialogSize(table.key_count, MaxStations)) + 1;
  const uint64_t total = std::max<uint64_t>(uint64_t{end} + 2 + kRewriteHeadBytes + length, floor);
  if (total > 0xFFFFFFFFull) return Fail(kErrDosFailure);
  const uint32_t count = static_cast<uint32_t>(total - end);
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[count]());
  if (!block) return Fail(kErrJournalReplay);
  StoreU16(block.get(), kJournalEndTag);
  uint8_t* entry = block.get() + count - kRewriteHeadBytes - length;
  std::memcpy(entry, kRewriteMagic, sizeof kRewriteMagic);
  StoreI32(entry + 4, number);
  StoreU32(entry + 8, RewriteChecksum(entry + 4, bytes, length));
  std::memcpy(entry + kRewriteHeadBytes, bytes, length);
  table.journal.synced = false;
  return WriteAt(table.dialog_file, end, block.get(), count);
}

// Overwrites the first entry's tag with the end tag: a replay then skips
// the undo entries and takes the record rewrite at the journal's end.
bool VoidUndoEntries(IsamTable& table) {
  uint8_t end_tag[2];
  StoreU16(end_tag, kJournalEndTag);
  table.journal.synced = false;
  return WriteAt(table.dialog_file, 1, end_tag, sizeof end_tag);
}

}  // namespace

void RollBackChange(IsamTable& table, uint16_t rolled_back_error) {
  const uint16_t error = EngineError();
  ResetStatus();
  if (!ReplayJournal(table)) {
    if (EngineOk()) Fail(error);
    return;
  }
  if (ReloadHeaders(table)) Fail(rolled_back_error);
}

bool CommitJournal(IsamTable& table, uint16_t rolled_back_error) {
  if (JournalIsEmpty(table)) {
    ResetJournalBook(table);
    return true;
  }
  if (WriteUnitFiles(table)) {
    if (TruncateJournal(table)) return true;
    // Only the commit of the cut journal failed: what it held stands.
    if (JournalIsEmpty(table)) return false;
  }
  RollBackChange(table, rolled_back_error);
  return false;
}

bool CommitJournalAndRewrite(IsamTable& table, int32_t number, const uint8_t* bytes,
                             uint16_t rolled_back_error) {
  const uint32_t length = RecordBytes(table);
  const bool local = FlushesLocally(table);
  uint32_t offset = 0;
  if (!SlotOffset(table, 0, number, &offset)) return false;
  const auto write_record = [&] {
    return WriteAt(table.data_file, offset, bytes, length) &&
           (!local || FlushFile(table.data_file, false));
  };
  if (JournalIsEmpty(table)) {
    // Nothing else changed: the one write is the change.
    ResetJournalBook(table);
    return write_record();
  }
  // The rewrite entry behind the undo entries, everything else of the unit
  // on disk, then the undo entries made void: until that last write a
  // replay undoes the unit.
  if (!AppendRecordRewrite(table, number, bytes) || !WriteUnitFiles(table) ||
      !VoidUndoEntries(table)) {
    RollBackChange(table, rolled_back_error);
    return false;
  }
  // From here a replay redoes the rewrite: the change stands.
  if (FlushDialogFileForJournal(table) && write_record()) {
    if (TruncateJournal(table)) return true;
    if (JournalIsEmpty(table)) return false;
  }
  // The failure is reported; the journal is replayed now so that the table
  // is whole (it stays for the next station when that fails too).
  WithStatusKept([&] {
    ResetStatus();
    if (ReplayJournal(table)) ReloadHeaders(table);
  });
  return false;
}

}  // namespace engine
