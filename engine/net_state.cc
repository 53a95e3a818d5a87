#include "engine/net_state.h"

#include "engine/status.h"
#include "engine/table.h"

namespace engine {

// Multi-user locking is not built yet: a NetState only exists for tables
// opened shared in network mode 0, which never lock, so these only keep
// their flags straight.

bool TakeTemporaryReadLock(IsamTable& table) {
  if (table.net == nullptr || table.net->lock_free || Engine().network_mode == 0) return true;
  return Fail(kErrSharedOpenUnavailable);
}

bool ReleaseTemporaryReadLock(IsamTable& table) {
  if (table.net != nullptr) table.net->temporary_read_lock = false;
  return true;
}

bool ReleaseRecordLocks(IsamTable&) { return true; }

bool ReleaseTableLock(IsamTable& table) {
  if (table.net != nullptr) {
    table.net->write_locked = false;
    table.net->read_locked = false;
  }
  return true;
}

}  // namespace engine
