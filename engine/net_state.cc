/*
 * Maintains a shared table's list of record locks and fronts the temporary read lock and table
 * lock calls. The list is a chain of blocks whose first block sits inside NetState. Adding fills
 * the last block and removing closes the hole from the end, so only the last block can be partly
 * full. ReleaseRecordLocks relies on this: an empty first block means no lock is left.
 */
#include "engine/net_state.h"

#include <new>

#include "engine/data_alloc.h"
#include "engine/status.h"
#include "engine/table.h"
#include "engine/table_locks.h"

namespace engine {

bool TakeTemporaryReadLock(IsamTable& table) {
  if (table.net == nullptr || table.net->lock_free) return true;
  return ReadLockAndRefresh(table);
}

bool ReleaseTemporaryReadLock(IsamTable& table) {
  if (table.net == nullptr) return true;
  // Cleared before the unlock, so the flag is down even when unlocking fails.
  table.net->temporary_read_lock = false;
  return UnlockOwnSlot(table);
}

bool RecordLockListed(const NetState& net, int32_t record) {
  for (const RecordLockBlock* block = &net.record_locks; block != nullptr;
       block = block->next.get()) {
    for (int i = 0; i < block->count; ++i) {
      if (block->records[i] == record) return true;
    }
  }
  return false;
}

// Does not look for duplicates: a record added twice needs two removals. False when no further
// block can be allocated; the list is then unchanged.
bool AddRecordLock(NetState& net, int32_t record) {
  RecordLockBlock* block = &net.record_locks;
  while (block->next != nullptr) block = block->next.get();
  if (block->count == RecordLockBlock::kRecords) {
    block->next.reset(new (std::nothrow) RecordLockBlock);
    if (block->next == nullptr) return false;
    block = block->next.get();
  }
  block->records[block->count++] = record;
  return true;
}

void RemoveRecordLock(NetState& net, int32_t record) {
  RecordLockBlock* last = &net.record_locks;
  RecordLockBlock* before_last = nullptr;
  while (last->next != nullptr) {
    before_last = last;
    last = last->next.get();
  }
  for (RecordLockBlock* block = &net.record_locks; block != nullptr; block = block->next.get()) {
    for (int i = 0; i < block->count; ++i) {
      if (block->records[i] != record) continue;
      // The last entry fills the hole, so order is not kept: removing 5 from 5, 8, 9 leaves 9, 8.
      block->records[i] = last->records[last->count - 1];
      last->count -= 1;
      if (last->count == 0 && before_last != nullptr) before_last->next.reset();
      return;
    }
  }
}

bool ReleaseRecordLocks(IsamTable& table) {
  if (table.net == nullptr) return true;
  NetState& net = *table.net;
  while (net.record_locks.count > 0) {
    const int32_t record = net.record_locks.records[0];
    uint32_t offset = 0;
    // An entry leaves the list only after its unlock succeeded; on failure it and those not yet
    // reached stay listed.
    if (!SlotOffset(table, 0, record, &offset) ||
        !Engine().unlock_hook(offset, 4, table.data_file.handle.get())) {
      return Fail(kErrRecordUnlockFailed);
    }
    RemoveRecordLock(net, record);
  }
  return true;
}

bool ReleaseTableLock(IsamTable& table) { return UnlockTable(table); }

}  // namespace engine
