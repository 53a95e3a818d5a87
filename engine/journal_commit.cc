// The end of a journalled change: committing it (with or without a record
// rewrite) or rolling it back.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/file_services.h"
#include "engine/internal/engine_state.h"
#include "engine/internal/page_cache.h"
#include "engine/internal/save_journal.h"
#include "engine/internal/shared_layout.h"
#include "engine/internal/slot_allocation.h"
#include "engine/internal/table_files.h"
#include "engine/status.h"
#include "platform/bytes.h"

namespace engine {
namespace {

using platform::StoreI32;
using platform::StoreU16;
using platform::StoreU32;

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
