/*
 * Keeps the numbers of locked records in a chain of fixed-size blocks, the first of which is part
 * of SharingState itself. New numbers go at the end of the last block, and a removal fills its gap
 * with the last number, so each block before the last stays full. The order of the numbers is not
 * kept.
 */
#include "engine/internal/sharing_state.h"

#include <cassert>
#include <new>

namespace engine {

bool RecordLockListed(const SharingState& net, int32_t record) {
  for (const RecordLockBlock* block = &net.record_locks; block != nullptr;
       block = block->next.get()) {
    for (int i = 0; i < block->count; ++i) {
      if (block->records[i] == record) return true;
    }
  }
  return false;
}

// Duplicates are not looked for: a record added twice needs two removals.
bool AddRecordLock(SharingState& net, int32_t record) {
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

void RemoveRecordLock(SharingState& net, int32_t record) {
  RecordLockBlock* last = &net.record_locks;
  RecordLockBlock* before_last = nullptr;
  while (last->next != nullptr) {
    before_last = last;
    last = last->next.get();
  }
  for (RecordLockBlock* block = &net.record_locks; block != nullptr; block = block->next.get()) {
    for (int i = 0; i < block->count; ++i) {
      if (block->records[i] != record) continue;
      assert(last->count > 0 && "only the first block is ever empty");
      // Removing 5 from 5, 8, 9 leaves 9, 8.
      block->records[i] = last->records[last->count - 1];
      last->count -= 1;
      if (last->count == 0 && before_last != nullptr) before_last->next.reset();
      return;
    }
  }
}

}  // namespace engine
