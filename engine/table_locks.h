// Multi-user locking of shared tables through the dialog file
// (dialog_file.h has the layout and the lock ranges).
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
// Lock operations on a table without sharing state, or opened lock-free, do
// nothing and succeed. Failures: 10330 write lock (or recovery lock) not
// obtained in time, 10332 a read lock's refresh failed, 10340 a lock could
// not be released.
#pragma once

#include <cstdint>

#include "engine/table.h"

namespace platform {
class File;
}

namespace engine {

bool TableIsShared(IsamTable* table);
bool TableHasWriteLock(IsamTable* table);
bool TableHasReadLock(IsamTable* table);

// The three answers above in one call, for the callers that ask them for
// every record of a walk. All false for a table that is not open.
struct TableLockState {
  bool shared = false;
  bool read_locked = false;
  bool write_locked = false;
  // Shared and holding no table lock: a read must lock for itself.
  bool unlocked_shared() const { return shared && !read_locked && !write_locked; }
};
TableLockState TableLocks(IsamTable* table);

// Takes the write lock (giving up a held read lock first) and refreshes.
void TableWriteLock(IsamTable* table);
// Takes a read lock and refreshes; a held write lock is released first, its
// changes published.
void TableReadLock(IsamTable* table);
// Releases whichever lock is held, publishing the changes of a write lock.
void TableUnlock(IsamTable* table);

// True when `record` is in the table's record-lock list.
bool RecordLockHeld(IsamTable* table, int32_t record);

// The network mode's lock service on any file (the host's keyword file
// uses it). When the engine refuses the call (not started, busy) they
// answer true without locking, with EngineOk() false.
bool RegionLock(uint32_t offset, uint32_t length, platform::File* handle, uint32_t timeout_ms,
                uint32_t delay_ms);
bool RegionUnlock(uint32_t offset, uint32_t length, platform::File* handle);

// --- Inside the engine --------------------------------------------------
// The read lock of the table's station with refresh; 10140 when the slot
// cannot be locked in time. The slot is unlocked again on any failure.
bool ReadLockAndRefresh(IsamTable& table);
// Unlocks the station's own slot.
bool UnlockOwnSlot(IsamTable& table);
// TableUnlock without the entry check; 10340 on failure.
bool UnlockTable(IsamTable& table);
// The open lock of TableOpen and its release.
bool TakeOpenLock(IsamTable& table);
bool ReleaseOpenLock(IsamTable& table);

}  // namespace engine
