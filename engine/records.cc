#include "engine/records.h"

#include "engine/file_services.h"
#include "engine/internal/engine_state.h"
#include "engine/internal/operation_guard.h"
#include "engine/internal/save_journal.h"
#include "engine/internal/slot_allocation.h"
#include "engine/internal/table_files.h"
#include "engine/status.h"
#include "platform/bytes.h"

namespace engine {
namespace {

bool RecordOffset(const IsamTable& table, int32_t number, uint32_t* offset) {
  return SlotOffset(table, 0, number, offset);
}

// The save-mode end of a record change: keep the change or undo it.
void FinishSaveModeChange(IsamTable& table, bool succeeded, uint16_t rolled_back_error) {
  // A journal left behind would undo the change at the next open: when it
  // cannot be emptied the change is undone now and reported. When only the
  // commit of the emptied journal failed, the change stands.
  // Inside a change unit the journal goes on to the end of the unit; a
  // failure undoes the whole unit.
  if (succeeded) {
    if (table.unit.open || TruncateJournal(table) || JournalIsEmpty(table)) return;
  }
  RollBackChange(table, rolled_back_error);
}

// Save mode, before a record change: the journal bookkeeping, and inside a
// unit a cut of the journal when the change would reuse a slot the journal
// freed (`adding`) or free one it added.
bool BeginRecordChange(IsamTable& table, bool adding, uint16_t rolled_back_error) {
  const JournalBook& book = table.journal;
  if (table.unit.open && (adding ? book.records_removed : book.records_added)) {
    if (!CommitJournal(table, rolled_back_error)) return false;
  }
  return BeginJournalledChange(table);
}

// Save mode, before record n goes into the free chain: the header as it was
// before the change (inside a unit, as the unit found it). Freeing writes the chain link over the
// record's first four bytes, which belong to its owner; so that an undone removal gives them back,
// they are journalled as the link repair of a header image naming record n as free head, followed
// by the header as it is (in one write). Bytes that read as -2 ("no repair") cannot be carried that
// way and are not journalled.
bool JournalRemoval(IsamTable& table, int32_t number) {
  const HeaderState& state = table.states[0];
  uint32_t offset = 0;
  uint8_t owner_bytes[4];
  if (!RecordOffset(table, number, &offset) || !ReadAt(table.data_file, offset, owner_bytes, 4)) {
    return false;
  }
  const int32_t owner = platform::LoadI32(owner_bytes);
  if (owner == kNoLinkRepair) return JournalHeaderOnce(table, 0, state, kNoLinkRepair);
  const HeaderState before = HeaderJournalled(table, 0) ? JournalledHeader(table, 0) : state;
  HeaderState naming_record = state;
  naming_record.free_head = number;
  if (!JournalLinkRepairEntries(table, 0, naming_record, owner, before)) return false;
  NoteHeaderJournalled(table, 0, before);
  return true;
}

}  // namespace

void RecordRead(IsamTable* table, int32_t number, void* buffer, bool no_refresh) {
  OperationGuard guard(table, no_refresh ? 0 : kOpRecordRead);
  if (!guard.ok()) return;
  uint32_t offset = 0;
  if (!RecordOffset(*table, number, &offset)) return;
  ReadAt(table->data_file, offset, buffer, RecordBytes(*table));
}

void RecordReadRun(IsamTable* table, int32_t first, int32_t last, void* buffer, bool no_refresh) {
  OperationGuard guard(table, no_refresh ? 0 : kOpRecordRead);
  if (!guard.ok()) return;
  if (first < 1 || first > last || last > table->states[0].highest) {
    Fail(kErrRemoveRange);
    return;
  }
  const int64_t length = table->states[0].unit_size;
  const int64_t position = first * length;
  const int64_t count = (static_cast<int64_t>(last) - first + 1) * length;
  if (position + count > 0xFFFFFFFFll) {
    Fail(kErrDosFailure);
    return;
  }
  ReadAt(table->data_file, static_cast<uint32_t>(position), buffer, static_cast<uint32_t>(count));
}

void RecordReadPastLock(IsamTable* table, int32_t number, void* buffer) {
  OperationGuard guard(table, 0);
  if (!guard.ok()) return;
  uint32_t offset = 0;
  if (!RecordOffset(*table, number, &offset)) return;
  if (ReadAt(table->data_file, offset, buffer, RecordBytes(*table))) return;
  if (EngineError() != kErrDosFailure) return;
  // The first four bytes are under another station's record lock.
  ResetStatus();
  if (ReadAt(table->data_file, offset + 4, static_cast<uint8_t*>(buffer) + 4,
             RecordBytes(*table) - 4)) {
    Fail(kErrPastLockPartial);
  }
}

void RecordWrite(IsamTable* table, int32_t number, const void* buffer, bool without_lock) {
  OperationGuard guard(table, without_lock ? kOpChanges : kOpRecordChange);
  if (!guard.ok()) return;
  if (number == 0) {
    Fail(kErrWriteRecordZero);
    return;
  }
  uint32_t offset = 0;
  if (!RecordOffset(*table, number, &offset)) return;
  if (!WriteAt(table->data_file, offset, buffer, RecordBytes(*table))) return;
  if (table->save_mode && FlushesLocally(*table)) FlushFile(table->data_file, false);
}

void RecordInsert(IsamTable* table, int32_t* number, const void* buffer) {
  OperationGuard guard(table, kOpRecordChange);
  if (!guard.ok()) return;
  if (!MarkInUse(*table)) return;
  if (table->save_mode && !BeginRecordChange(*table, true, kErrRolledBackRecordInsert)) return;
  HeaderState& state = table->states[0];
  const HeaderState before = state;
  const int32_t old_head = state.free_head;
  int32_t slot = 0;
  if (!AllocateSlot(*table, 0, &slot)) {
    if (table->save_mode) FinishSaveModeChange(*table, false, kErrRolledBackRecordInsert);
    return;
  }
  bool ok = true;
  if (table->save_mode) {
    ok = JournalSlotTaken(*table, 0, before, before, slot);
    if (!ok && !state.reused_free_slot) state.highest = platform::WrapAdd32(state.highest, -1);
    // The record goes over the slot's chain link: its repair must be on the
    // medium first. A new slot holds nothing an undo needs, and inside a
    // unit the header is written only after the journal was committed.
    if (ok && (state.reused_free_slot || !table->unit.open)) {
      ok = FlushDialogFileForJournal(*table);
    }
  }
  uint32_t offset = 0;
  if (ok) ok = RecordOffset(*table, slot, &offset);
  if (ok) ok = WriteAt(table->data_file, offset, buffer, RecordBytes(*table));
  if (!ok) {
    // Give the slot back so that the counters stay true.
    if (state.reused_free_slot) {
      state.free_head = old_head;
      state.free_count = platform::WrapAdd32(state.free_count, 1);
    } else if (state.highest == slot) {
      state.highest = platform::WrapAdd32(state.highest, -1);
    }
  } else {
    *number = slot;
    if (table->save_mode && table->unit.open) {
      table->journal.records_added = true;
    } else if (table->save_mode) {
      ok = WriteDataHeader(*table);
      if (ok && FlushesLocally(*table)) ok = FlushFile(table->data_file, false);
    }
  }
  if (table->save_mode) FinishSaveModeChange(*table, ok, kErrRolledBackRecordInsert);
}

void RecordRemove(IsamTable* table, int32_t number) {
  OperationGuard guard(table, kOpRecordChange);
  if (!guard.ok()) return;
  HeaderState& state = table->states[0];
  // Removing the head of the free chain again would link it to itself; a
  // record deeper in the chain is not looked for (that would cost a walk).
  if (number < 1 || number > state.highest || number == state.free_head) {
    Fail(kErrRemoveRange);
    return;
  }
  if (!DataFileHoldsRecords(*table, number)) return;
  if (!MarkInUse(*table)) return;
  bool ok = true;
  if (table->save_mode) {
    ok = BeginRecordChange(*table, false, kErrRolledBackRecordRemove) &&
         JournalRemoval(*table, number) && FlushDialogFileForJournal(*table);
  }
  if (ok) ok = FreeSlot(*table, 0, number);
  if (ok && table->save_mode && table->unit.open) {
    table->journal.records_removed = true;
  } else if (ok && table->save_mode) {
    ok = WriteDataHeader(*table);
    if (ok && FlushesLocally(*table)) ok = FlushFile(table->data_file, false);
  }
  if (table->save_mode) FinishSaveModeChange(*table, ok, kErrRolledBackRecordRemove);
}

}  // namespace engine
