// Replaying a journal: every header and page image put back, or the
// record rewrite redone, then the journal cut.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "engine/file_services.h"
#include "engine/internal/engine_state.h"
#include "engine/internal/page_pool.h"
#include "engine/internal/save_journal.h"
#include "engine/internal/slot_allocation.h"
#include "engine/internal/table_files.h"
#include "engine/status.h"
#include "platform/bytes.h"

namespace engine {
namespace {

using platform::LoadI32;
using platform::LoadU16;
using platform::LoadU32;
using platform::StoreI32;
using platform::StoreU16;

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

}  // namespace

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
  if (!ReplayEntries(table, size)) return FailDamaged(kErrJournalReplay, DamageSite::kJournalEntry);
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

}  // namespace engine
