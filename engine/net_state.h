// Sharing state of a table opened shared, and the entry points of the
// multi-user protocol that the rest of the engine calls.
//
// Shared opens in network modes 1 and 2 are refused for now (see
// kErrSharedOpenUnavailable), so no NetState exists yet outside mode 0; the
// entry check, exit step and TableClose already take the paths that test it.
#pragma once

#include <cstdint>

namespace engine {

struct IsamTable;

struct NetState {
  bool write_locked = false;
  bool read_locked = false;
  bool temporary_read_lock = false;  // taken by the entry check, released at exit
  bool lock_free = false;            // opened lock-free read-only: locks do nothing
  bool refresh_all = false;
  bool reinitialise = false;
  int32_t slot_area_length = 0;  // g x (station count + 1)
  int32_t slot_size = 0;         // g
  uint16_t station = 0;          // StationNumber, or 0 when not locking
};

// The temporary read lock with refresh of the entry check, and its release at
// the exit step. Both set the status on failure.
bool TakeTemporaryReadLock(IsamTable& table);
bool ReleaseTemporaryReadLock(IsamTable& table);
// TableUnlock's work for TableClose; releases every record lock too.
bool ReleaseRecordLocks(IsamTable& table);
bool ReleaseTableLock(IsamTable& table);

}  // namespace engine
