/*
 * Opens and closes tables. TableOpen runs the steps of a TableOpening in a fixed order; when one
 * fails, the object's destructor undoes the earlier ones, until Keep hands the finished table
 * over. TableClose releases locks, writes back held changes, closes the files and frees the table.
 * TableCloseAll does this for the engine's whole open list.
 */
#include "engine/table_open.h"

#include <vector>

#include "engine/file_services.h"
#include "engine/internal/change_unit_end.h"
#include "engine/internal/engine_state.h"
#include "engine/internal/lock_protocol.h"
#include "engine/internal/operation_guard.h"
#include "engine/internal/page_pool.h"
#include "engine/internal/save_journal.h"
#include "engine/internal/sharing_state.h"
#include "engine/internal/table_files.h"
#include "engine/internal/table_opening.h"
#include "engine/status.h"

namespace engine {

void TableOpen(IsamTable** out, std::string_view name, bool read_only, bool lock_free,
               bool save_mode, bool shared) {
  OperationGuard guard(NoTable(), 0);
  if (!guard.ok()) return;
  // Undoes what was done when it goes away, unless the open commits.
  TableOpening opening(name, read_only, lock_free, save_mode, shared);
  if (!opening.NameFiles() || !opening.NewHandle() || !opening.OpenOrCreateDialog() ||
      !opening.LockOpening() || !opening.ReadData() || !opening.ReadIndexes() ||
      !opening.RefuseUnclosed()) {
    return;
  }
  opening.Enlist();
  if (!opening.ExamineDialog()) return;
  opening.TakeModes();
  // The order matters: a replayed journal counts as empty afterwards, which is the state
  // PublishLayout looks for, and the opening lock is given up only once the layout is published.
  if (!opening.AttachSharing() || !opening.RecoverJournal() || !opening.PublishLayout() ||
      !opening.UnlockOpening() || !opening.DropUnneededDialog()) {
    return;
  }
  *out = opening.Keep();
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
  // The data header goes last because writing it sets InUseFlag to 0; if pages or key headers fail
  // before it, the flag on disk stays as it was.
  if (unshared && !table->save_mode && !table->read_only) {
    // A failed write-back leaves the table open, its changes still held, so
    // that nothing is thrown away silently.
    if (!WriteBackTablePages(*table, true) || !WriteDirtyKeyHeaders(*table) ||
        !WriteDataHeader(*table)) {
      return;
    }
  }
  // Each close is called before ok is tested, so one failure does not keep the other files open.
  bool ok = true;
  if (table->dialog_file.is_open()) ok = CloseTableFile(table->dialog_file) && ok;
  DropTablePages(*table);
  if (table->index_file.is_open()) ok = CloseTableFile(table->index_file) && ok;
  if (table->data_file.is_open()) ok = CloseTableFile(table->data_file) && ok;
  RemoveFromOpenList(table);
  delete table->net;
  table->net = nullptr;
  table->magic = 0;
  // The guard outlives the table in this function, so it must let go of it before the delete.
  guard.ForgetTable();
  delete table;
  *table_ref = nullptr;
  if (!ok) Fail(kErrCloseFailed);
}

void TableCloseAll() {
  // A copy, because TableClose removes each closed table from the engine's own list.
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
