// The table-lock calls of shared tables, each an engine operation with its
// entry check (lock_protocol.h has the protocol they run).
//
// Lock operations on a table without sharing state, or opened lock-free, do
// nothing and succeed. Failures: 10330 write lock (or recovery lock) not
// obtained in time, 10332 a read lock's refresh failed, 10340 a lock could
// not be released.
#pragma once

#include <cstdint>

namespace platform {
class File;
}

namespace engine {

struct IsamTable;  // an open table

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
// As RegionLock and RegionUnlock, with the engine status left as it was:
// for a lock taken between table operations whose outcome the caller still
// reads (the host's keyword file).
bool RegionLockStatusKept(uint32_t offset, uint32_t length, platform::File* handle,
                          uint32_t timeout_ms, uint32_t delay_ms);
bool RegionUnlockStatusKept(uint32_t offset, uint32_t length, platform::File* handle);

}  // namespace engine
