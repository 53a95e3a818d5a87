// The lock protocol of shared tables, through the dialog file
// (shared_layout.h has the layout and the lock ranges).
//
// Readers share a table under read locks (each locks its own change slot);
// one writer at a time holds the write lock (every slot). A writer that
// changed the table publishes, before it releases the lock, which sections
// it changed into every other station's slot; a station that takes a lock
// applies its own slot first: it rereads those headers, drops those cached
// pages and invalidates those search paths. A dialog file without the
// shared layout holds a journal of an unfinished change: the station that
// finds it replays it (under the recovery lock when it only has a read
// lock) and every station then rereads everything.
//
// These run inside an engine operation (no entry check of their own) on a
// table with sharing state; all set the status on failure.
//
// Lock states (SharingState::lock). A table opened lock-free stays in none;
// any other is in exactly one of them, and `refresh_all` is independent of
// it. Every transition runs through one state without a lock, and each is
// made by one function here:
//
//   from  call                     success   failure
//   none  WriteLockTable           write     none (10330; a failed refresh
//                                            or journal cut unlocks again)
//   read  WriteLockTable           write     read when giving up the read
//                                            lock fails (10340), else none:
//                                            the read lock is given up first
//   none  ReadLockTable            read      none (10332 from 10140, or the
//                                            refresh's error)
//   write ReadLockTable            read      write when ReleaseWriteLock
//                                            fails before its unlock (10340);
//                                            none when the unlock call or the
//                                            read lock then fails
//   write UnlockTable              none      write as above (the lock kept
//                                            deliberately); none with 10340
//                                            when the unlock call fails
//   read  UnlockTable              none      none with 10340
//   none  TakeTemporaryReadLock    temporary none (10399 from 10140)
//         (entry check, kOpRefresh)
//   temp. ReleaseTemporaryReadLock none      none (10341)
//         (exit step)
//   temp. ForgetTemporaryReadLock  none      -  (entry check: a temporary
//                                            lock no exit step released)
//
// WriteLockTable on write, ReadLockTable on read and any call on a
// lock-free table are not made: the public calls (table_locks.h) return
// first. TableClose releases a read or write lock through ReleaseTableLock;
// when that fails (10322) the table stays open in its state.
#pragma once

#include <cassert>

#include "engine/internal/sharing_state.h"
#include "engine/internal/table.h"

namespace engine {

// Makes a transition of the state table above. Each runs from or to none.
inline void SetLock(SharingState& net, TableLock to) {
  assert((net.lock == TableLock::kNone) != (to == TableLock::kNone) &&
         "a lock transition runs through none");
  assert((!net.lock_free || to == TableLock::kNone) && "a lock-free table takes no lock");
  net.lock = to;
}

// Holds a read or write lock (not the temporary one of an operation).
inline bool HoldsTableLock(const SharingState& net) {
  return net.lock == TableLock::kRead || net.lock == TableLock::kWrite;
}

// The entry check's clear of a temporary read lock that an earlier
// operation's exit step did not release (its slot is not unlocked).
inline void ForgetTemporaryReadLock(SharingState& net) {
  if (net.lock == TableLock::kTemporaryRead) SetLock(net, TableLock::kNone);
}

// Does the table lock at all (shared, and not opened lock-free)?
inline bool Locking(const IsamTable& table) {
  return table.net != nullptr && !table.net->lock_free;
}

// Takes the write lock, giving up a held read lock first, and refreshes;
// 10330 when the slots cannot be locked in time, 10340 when the read lock
// cannot be given up.
bool WriteLockTable(IsamTable& table);
// Writes back what changed under the write lock, publishes it and releases
// the lock. When writing back fails the lock stays held.
bool ReleaseWriteLock(IsamTable& table);
// Takes a read lock and refreshes; a held write lock is released first, its
// changes published (10340 when that fails, 10332 when the lock cannot be
// had).
bool ReadLockTable(IsamTable& table);
// Releases whichever table lock is held; 10340 on failure.
bool UnlockTable(IsamTable& table);

// The read lock of the table's station with refresh; 10140 when the slot
// cannot be locked in time. The slot is unlocked again on any failure.
bool ReadLockAndRefresh(IsamTable& table);
// Unlocks the station's own slot.
bool UnlockOwnSlot(IsamTable& table);

// The temporary read lock with refresh of the entry check, and its release
// at the exit step.
bool TakeTemporaryReadLock(IsamTable& table);
bool ReleaseTemporaryReadLock(IsamTable& table);

// The open lock of TableOpen and its release.
bool TakeOpenLock(IsamTable& table);
bool ReleaseOpenLock(IsamTable& table);

// For TableClose: releases every record lock, first entry first (10345 on
// failure), and whichever table lock is held (10340 on failure).
bool ReleaseRecordLocks(IsamTable& table);
bool ReleaseTableLock(IsamTable& table);

}  // namespace engine
