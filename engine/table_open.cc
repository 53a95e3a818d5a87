#include "engine/table_open.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/change_unit_end.h"
#include "engine/file_services.h"
#include "engine/lock_protocol.h"
#include "engine/operation_guard.h"
#include "engine/page_pool.h"
#include "engine/save_journal.h"
#include "engine/shared_layout.h"
#include "engine/sharing_state.h"
#include "engine/status.h"
#include "engine/table_files.h"
#include "engine/table_names.h"
#include "platform/bytes.h"

namespace engine {
namespace {

void RemoveFromOpenList(IsamTable* table) {
  auto& list = Engine().open_tables;
  list.erase(std::remove(list.begin(), list.end(), table), list.end());
}

// Reads every KeyHeader and lays out the rows.
bool LoadIndexes(IsamTable& table) {
  table.row_size = 0;
  table.row_count = 0;
  for (int i = 1; i <= table.key_count; ++i) {
    HeaderState& state = table.states[i];
    state.section_offset = table.row_size;
    if (!ReadKeyHeader(table, i)) return false;
    table.row_size += state.unit_size;
    table.row_count = std::max(table.row_count, state.highest);
    state.path_depth = 0;
    state.header_dirty = false;
    state.reused_free_slot = false;
    state.reposition = Settings().reposition_on_step;
    state.path_valid = false;
  }
  return true;
}

// State of an existing dialog file: 1 an empty journal, 0 a valid shared
// layout, 2 anything else (a journal to replay).
bool ExamineDialog(FileBlock& dialog, uint32_t expected_size, int* state, uint32_t* size) {
  if (!FileSize(dialog, size)) return false;
  if (*size == 1) {
    *state = 1;
    return true;
  }
  *state = 2;
  if (*size == expected_size) {
    uint8_t marker[2];
    if (!ReadAt(dialog, 1, marker, 2)) return false;
    if (platform::LoadU16(marker) == kSharedLayoutMarker) *state = 0;
  }
  return true;
}

}  // namespace

void TableOpen(IsamTable** out, std::string_view name, bool read_only, bool lock_free,
               bool save_mode, bool shared) {
  OperationGuard guard(NoTable(), 0);
  if (!guard.ok()) return;
  EngineState& engine = Engine();
  if (lock_free) read_only = true;
  if (read_only) save_mode = false;
  const bool shared_open = engine.network_mode != 0 && shared;
  const bool dialog_needed = shared ? !lock_free : save_mode;

  const bool open_lock = shared_open && !lock_free;

  TableFileNames names;
  if (!BuildTableFileNames(name, &names)) {
    Fail(kErrDosPathNotFound);
    return;
  }

  IsamTable* table = new (std::nothrow) IsamTable;
  if (table == nullptr) {
    Fail(kErrNoHeapOpen);
    return;
  }
  table->data_file.name = names.data;
  table->index_file.name = names.index;
  table->dialog_file.name = names.dialog;
  bool dialog_existed = true;
  bool dialog_created = false;
  bool listed = false;
  bool open_locked = false;
  bool no_table = false;  // the data file is not there

  auto undo = [&] {
    WithStatusKept([&] {
      if (listed) RemoveFromOpenList(table);
      delete table->net;
      table->net = nullptr;
      if (table->index_file.is_open()) CloseTableFile(table->index_file);
      if (table->data_file.is_open()) CloseTableFile(table->data_file);
      if (open_locked) ReleaseOpenLock(*table);
      if (table->dialog_file.is_open()) CloseTableFile(table->dialog_file);
      // A shared dialog file stays unless there is no table: another station
      // may have opened it since, and would lock a file that no longer has a
      // name while the next station locks a new one. Its single byte is what
      // a new one holds.
      if (dialog_created && (!shared_open || no_table)) DeleteTableFile(names.dialog);
    });
    table->magic = 0;
    delete table;
    if (shared_open && EngineError() == kErrDosFailure) Fail(kErrOpenLock);
  };

  // The dialog file. Stations that open a table at the same moment may all
  // find it missing; only one creates it, the others open that one, so
  // that every station locks the same file and no layout is emptied.
  if (!OpenTableFile(table->dialog_file, read_only, shared_open)) {
    if (EngineError() != kErrDosFileNotFound) return undo();
    dialog_existed = false;
    ResetStatus();
    if (dialog_needed) {
      if (read_only) {
        Fail(kErrReadOnlyDialog);
        return undo();
      }
      bool taken = false;
      if (!CreateNewTableFile(table->dialog_file, &taken)) return undo();
      dialog_created = !taken;
      dialog_existed = taken;
      const uint8_t one_byte = 0;
      bool ok = taken || (WriteAt(table->dialog_file, 0, &one_byte, 1) &&
                          CloseTableFile(table->dialog_file));
      ok = ok && OpenTableFile(table->dialog_file, false, shared_open);
      if (!ok) return undo();
    }
  }

  // Opening is serialised with writers.
  if (open_lock) {
    if (!TakeOpenLock(*table)) {
      Fail(kErrOpenLock);
      return undo();
    }
    open_locked = true;
  }

  // The data file and its header.
  if (!OpenTableFile(table->data_file, read_only, shared_open)) {
    no_table = EngineError() == kErrDosFileNotFound;
    return undo();
  }
  DataHeaderImage header;
  if (!ReadDataHeader(table->data_file, &header)) return undo();
  table->key_count = static_cast<int8_t>(header.key_count);
  HeaderState& data_state = table->states[0];
  data_state.free_head = header.free_head;
  data_state.free_count = header.free_count;
  data_state.highest = header.highest;
  data_state.unit_size = header.record_length;
  data_state.header_dirty = false;
  data_state.reused_free_slot = false;

  // The index file and its headers.
  if (table->key_count > 0) {
    if (!OpenTableFile(table->index_file, read_only, shared_open)) {
      if (EngineError() != kErrDosTooManyFiles && EngineError() != kErrDriveNotReady) {
        Fail(kErrIndexOpenOrInUse);
      }
      return undo();
    }
    if (!LoadIndexes(*table)) return undo();
  }

  // A table whose last change was not closed properly must be repaired first.
  if (header.in_use != 0) {
    Fail(kErrIndexOpenOrInUse);
    return undo();
  }
  table->in_use_marked = false;
  engine.open_tables.push_back(table);
  listed = true;

  const int32_t slot_size = (table->key_count + 1) / 8 + 1;
  const uint32_t expected_size = static_cast<uint32_t>(slot_size * (engine.station_count + 1) + 3);
  int dialog_state = dialog_needed ? 1 : 0;
  if (dialog_existed) {
    uint32_t size = 0;
    if (!ExamineDialog(table->dialog_file, expected_size, &dialog_state, &size)) return undo();
    if (read_only && (dialog_needed || size != 1)) {
      Fail(kErrReadOnlyDialog);
      return undo();
    }
  }
  table->read_only = read_only;
  table->save_mode = save_mode;

  if (shared) {
    table->net = new (std::nothrow) SharingState(lock_free);
    if (table->net == nullptr) {
      Fail(kErrNoHeapNetState);
      return undo();
    }
    table->net->slot_area_length = static_cast<int32_t>(expected_size) - 3;
    table->net->slot_size = slot_size;
    // The station is taken once the files are known to be a table: a missing
    // or unclosed table is reported as such, whatever the station. Its slot
    // must lie inside the dialog file's slot area.
    const uint16_t station = open_lock ? StationNumber : 0;
    if (open_lock && station == 0) {
      Fail(kErrStationZero);
      return undo();
    }
    if (open_lock && station > MaxStations) {
      Fail(kErrStationRange);
      return undo();
    }
    table->net->station = station;
  }

  if (dialog_state == 2) {
    table->magic = kTableMagic;  // the replay writes through the table
    if (!ReplayJournal(*table) || !TrimIndexRows(*table)) return undo();
    dialog_state = 1;
  }
  if (dialog_state == 1 && table->net != nullptr && !lock_free) {
    // Every other station rereads everything; the marker makes the layout valid.
    bool ok = PublishChangeSet(*table, AllChangeBits(*table));
    if (ok && save_mode && engine.network_mode == 0) ok = FlushFile(table->dialog_file, false);
    if (!ok) return undo();
  }
  if (open_locked) {
    open_locked = false;
    if (!ReleaseOpenLock(*table)) {
      Fail(kErrOpenUnlockFailed);
      return undo();
    }
  }

  if (!dialog_needed && table->dialog_file.is_open()) {
    bool closed = CloseTableFile(table->dialog_file);
    if (closed && !read_only && dialog_existed) closed = DeleteTableFile(names.dialog);
    if (!closed) return undo();
  }

  table->magic = kTableMagic;
  *out = table;
}

void TableClose(IsamTable** table_ref) {
  IsamTable* table = table_ref == nullptr ? nullptr : *table_ref;
  OperationGuard guard(table, 0);
  if (!guard.ok()) return;
  if (!IsOpenTable(table)) {
    Fail(kErrTableNotOpen);
    return;
  }
  // Closed in the middle of a change (the program is ending on a fatal
  // report): the change is undone, or marked as cut short.
  AbandonChangeUnit(*table);
  if (table->net != nullptr) {
    if (!ReleaseRecordLocks(*table)) {
      Fail(kErrCloseRecordLocks);
      return;
    }
    if (HoldsTableLock(*table->net) && !ReleaseTableLock(*table)) {
      Fail(kErrCloseTableLock);
      return;
    }
  }
  const bool unshared = FlushesLocally(*table);
  if (unshared && !table->save_mode && !table->read_only) {
    // A failed write-back leaves the table open, its changes still held, so
    // that nothing is thrown away silently.
    if (!WriteBackTablePages(*table, true) || !WriteDirtyKeyHeaders(*table) ||
        !WriteDataHeader(*table)) {
      return;
    }
  }
  bool ok = true;
  if (table->dialog_file.is_open()) ok = CloseTableFile(table->dialog_file) && ok;
  DropTablePages(*table);
  if (table->index_file.is_open()) ok = CloseTableFile(table->index_file) && ok;
  if (table->data_file.is_open()) ok = CloseTableFile(table->data_file) && ok;
  RemoveFromOpenList(table);
  delete table->net;
  table->net = nullptr;
  table->magic = 0;
  guard.ForgetTable();
  delete table;
  *table_ref = nullptr;
  if (!ok) Fail(kErrCloseFailed);
}

void TableCloseAll() {
  std::vector<IsamTable*> tables = Engine().open_tables;
  bool all_ok = true;
  uint16_t first_error = 0;
  for (IsamTable* table : tables) {
    ResetStatus();
    TableClose(&table);
    if (!EngineOk() && all_ok) {
      all_ok = false;
      first_error = EngineError();
    }
  }
  ResetStatus();
  if (!all_ok) Fail(first_error);
}

}  // namespace engine
