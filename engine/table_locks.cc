/*
 * Answers questions about a table's locks and runs lock changes, each under an OperationGuard. The
 * table queries read the lock kind from table->net, which is null for a table without sharing
 * state, and answer false when the guard refuses. The changes hand over to the lock protocol. The
 * region calls go to the engine's hooks and need no table.
 */
#include "engine/table_locks.h"

#include "engine/internal/engine_state.h"
#include "engine/internal/lock_protocol.h"
#include "engine/internal/operation_guard.h"
#include "engine/internal/sharing_state.h"
#include "engine/status.h"

namespace engine {

bool TableIsShared(IsamTable* table) {
  OperationGuard guard(table, 0);
  return guard.ok() && table->net != nullptr;
}

bool TableHasWriteLock(IsamTable* table) {
  OperationGuard guard(table, 0);
  return guard.ok() && table->net != nullptr && table->net->lock == TableLock::kWrite;
}

bool TableHasReadLock(IsamTable* table) {
  OperationGuard guard(table, 0);
  return guard.ok() && table->net != nullptr && table->net->lock == TableLock::kRead;
}

// One guard covers all three answers. At most one of the two lock flags is set, as both are
// compared with the same field.
TableLockState TableLocks(IsamTable* table) {
  OperationGuard guard(table, 0);
  TableLockState state;
  if (guard.ok() && table->net != nullptr) {
    state.shared = true;
    state.read_locked = table->net->lock == TableLock::kRead;
    state.write_locked = table->net->lock == TableLock::kWrite;
  }
  return state;
}

void TableWriteLock(IsamTable* table) {
  OperationGuard guard(table, 0);
  // Locking is asked before net is read, since a table without sharing state has none. With the
  // write lock already held the call ends here, without another refresh.
  if (!guard.ok() || !Locking(*table) || table->net->lock == TableLock::kWrite) return;
  WriteLockTable(*table);
}

void TableReadLock(IsamTable* table) {
  OperationGuard guard(table, 0);
  if (!guard.ok() || !Locking(*table) || table->net->lock == TableLock::kRead) return;
  ReadLockTable(*table);
}

void TableUnlock(IsamTable* table) {
  OperationGuard guard(table, 0);
  if (!guard.ok()) return;
  UnlockTable(*table);
}

bool RecordLockHeld(IsamTable* table, int32_t record) {
  OperationGuard guard(table, 0);
  return guard.ok() && table->net != nullptr && RecordLockListed(*table->net, record);
}

bool RegionLock(uint32_t offset, uint32_t length, platform::File* handle, uint32_t timeout_ms,
                uint32_t delay_ms) {
  OperationGuard guard(NoTable(), 0);
  if (!guard.ok()) return true;
  return Engine().lock_hook(offset, length, handle, timeout_ms, delay_ms);
}

bool RegionUnlock(uint32_t offset, uint32_t length, platform::File* handle) {
  OperationGuard guard(NoTable(), 0);
  if (!guard.ok()) return true;
  return Engine().unlock_hook(offset, length, handle);
}

bool RegionLockStatusKept(uint32_t offset, uint32_t length, platform::File* handle,
                          uint32_t timeout_ms, uint32_t delay_ms) {
  bool locked = true;
  // The answer comes out through the captured variable, because the status is put back afterwards.
  // True thus also covers a call the engine refused.
  WithStatusKept([&] { locked = RegionLock(offset, length, handle, timeout_ms, delay_ms); });
  return locked;
}

bool RegionUnlockStatusKept(uint32_t offset, uint32_t length, platform::File* handle) {
  bool unlocked = true;
  WithStatusKept([&] { unlocked = RegionUnlock(offset, length, handle); });
  return unlocked;
}

}  // namespace engine
