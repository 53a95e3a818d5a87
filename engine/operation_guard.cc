/*
 * Brackets an engine operation. EnterOperation resets the status, checks engine and table, and on
 * a shared table without a lock takes a temporary read lock with refresh; ExitOperation clears the
 * busy mark, adjusts the status and gives that lock back. The lock state in the table's net links
 * the two.
 */
#include "engine/internal/operation_guard.h"

#include "engine/internal/engine_state.h"
#include "engine/internal/lock_protocol.h"
#include "engine/internal/sharing_state.h"
#include "engine/internal/table.h"
#include "engine/status.h"

namespace engine {

IsamTable* NoTable() {
  static IsamTable* reserved = new IsamTable;  // never destroyed, like the engine state
  return reserved;
}

bool EnterOperation(IsamTable* table, uint16_t flags) {
  ResetStatus();
  EngineState& engine = Engine();
  if (!engine.started) return Fail(kErrNotStarted);
  if (engine.busy) return Fail(kErrBusy);
  if (table == nullptr) return Fail(kErrBadTable);
  if (table != NoTable()) {
    // The list is searched first, so `magic` is read only through a pointer known to be an open
    // table.
    if (!IsOpenTable(table) || table->magic != kTableMagic) return Fail(kErrBadTable);
    if ((flags & kOpChanges) && table->read_only) return Fail(kErrReadOnly);
    if ((flags & kOpNeedsWriteLock) && table->net != nullptr &&
        table->net->lock != TableLock::kWrite) {
      return Fail(kErrNeedsWriteLock);
    }
    if (flags & kOpIndexNumber) {
      // The low byte of `flags` carries the index number; 0 is refused like a number above the key
      // count.
      int index = flags & 0xFF;
      if (index < 1 || index > table->key_count) return Fail(kErrIndexNumber);
    }
    if (table->net != nullptr) ForgetTemporaryReadLock(*table->net);
    // Only kNone leads to a refresh: a table already under a read or write lock keeps it and is
    // not reread here.
    if ((flags & kOpRefresh) && table->net != nullptr && table->net->lock == TableLock::kNone &&
        !table->net->lock_free) {
      if (!TakeTemporaryReadLock(*table)) {
        // Only the general DOS failure is renamed; more specific errors from the refresh reach the
        // caller unchanged.
        if (EngineError() == kErrDosFailure) Fail(kErrAutoRefresh);
        return false;
      }
    }
  }
  if (engine.expanded_memory_in_use && EngineOk()) engine.busy = true;
  return true;
}

void ExitOperation(IsamTable* table) {
  EngineState& engine = Engine();
  if (!engine.started || EngineError() == kErrBadTable) return;
  engine.saved_mapping = 0;  // no expanded memory on this platform: nothing to put back
  engine.busy = false;
  // A table closed by the operation is no longer in the list and not touched
  // (NoTable() never is in it).
  if (!IsOpenTable(table)) return;
  if (EngineError() == kErrDosFailure && (table->read_only || table->net != nullptr)) {
    Fail(kErrDosFailureShared);
  }
  // Explicit read and write locks outlast the operation; only the temporary one ends here.
  if (table->net != nullptr && table->net->lock == TableLock::kTemporaryRead) {
    if (!ReleaseTemporaryReadLock(*table)) Fail(kErrTempUnlockFailed);
  }
}

}  // namespace engine
