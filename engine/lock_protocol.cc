#include "engine/internal/lock_protocol.h"

#include <algorithm>

#include "engine/file_services.h"
#include "engine/internal/change_unit_end.h"
#include "engine/internal/engine_state.h"
#include "engine/internal/page_cache.h"
#include "engine/internal/save_journal.h"
#include "engine/internal/shared_layout.h"
#include "engine/internal/sharing_state.h"
#include "engine/internal/slot_allocation.h"
#include "engine/internal/table_files.h"
#include "engine/status.h"

namespace engine {
namespace {

bool LockRange(IsamTable& table, uint32_t offset, uint32_t length, uint32_t timeout,
               uint32_t delay) {
  if (length == 0) return true;
  return Engine().lock_hook(offset, length, table.dialog_file.handle.get(), timeout, delay);
}

bool UnlockRange(IsamTable& table, uint32_t offset, uint32_t length) {
  if (length == 0) return true;
  return Engine().unlock_hook(offset, length, table.dialog_file.handle.get());
}

uint32_t WriteRangeLength(const IsamTable& table) {
  return static_cast<uint32_t>(table.net->slot_area_length);
}

// Every slot but the own one, in two ranges; one attempt each.
bool TakeRecoveryLock(IsamTable& table) {
  const SharingState& net = *table.net;
  const uint32_t g = static_cast<uint32_t>(net.slot_size);
  const uint32_t s = net.station;
  const uint32_t stations = Engine().station_count;
  if (!LockRange(table, kSlotAreaOffset, s * g, 0, 0)) return false;
  if (!LockRange(table, kSlotAreaOffset + (s + 1) * g, (stations - std::min(s, stations)) * g, 0,
                 0)) {
    UnlockRange(table, kSlotAreaOffset, s * g);
    return false;
  }
  return true;
}

void ReleaseRecoveryLock(IsamTable& table) {
  const SharingState& net = *table.net;
  const uint32_t g = static_cast<uint32_t>(net.slot_size);
  const uint32_t s = net.station;
  const uint32_t stations = Engine().station_count;
  UnlockRange(table, kSlotAreaOffset, s * g);
  UnlockRange(table, kSlotAreaOffset + (s + 1) * g, (stations - std::min(s, stations)) * g);
}

// Rereads what another station changed: the headers of the sections in
// `bits`, dropping an index's cached pages and its search path.
bool ApplyChangeSet(IsamTable& table, ChangeSet bits) {
  SharingState& net = *table.net;
  if ((bits & AnyChangeBit(table)) == 0) return true;
  bool ok = true;
  if (!table.read_only) {
    ok = WriteZeros(table.dialog_file, ChangeSlotOffset(net.slot_size, net.station),
                    static_cast<uint32_t>(net.slot_size));
  }
  if (ok && (bits & SectionBit(0)) != 0) {
    DataHeaderImage header;
    ok = ReadDataHeader(table.data_file, &header);
    // The indexes a table has cannot change while it is open.
    if (ok && header.key_count != table.key_count)
      ok = FailDamaged(kErrHeaderKeyCount, DamageSite::kDataHeaderKeyCountChanged);
    if (ok) {
      HeaderState& state = table.states[0];
      state.free_head = header.free_head;
      state.free_count = header.free_count;
      state.highest = header.highest;
      state.unit_size = header.record_length;
      state.header_dirty = false;
    }
  }
  for (int i = 1; ok && i <= table.key_count; ++i) {
    if ((bits & SectionBit(i)) == 0) continue;
    HeaderState& state = table.states[i];
    state.path_valid = false;
    DropIndexPages(table, i);
    ok = ReadKeyHeader(table, i);
    if (ok) {
      state.header_dirty = false;
      table.row_count = std::max(table.row_count, state.highest);
    }
  }
  if (!ok) net.refresh_all = true;
  return ok;
}

// Applies the own slot, or, when the dialog file holds a journal instead of
// the shared layout, replays it and has every station reread everything.
// Under a read lock the replay needs the recovery lock (10330).
bool Refresh(IsamTable& table, bool write_locked) {
  SharingState& net = *table.net;
  bool marked = false;
  ChangeSet bits = 0;
  if (!ReadOwnSlot(table, &marked, &bits)) return false;
  if (marked) {
    if (net.refresh_all) {
      bits = AllChangeBits(table);
      net.refresh_all = false;
    }
    return ApplyChangeSet(table, bits);
  }
  if (!write_locked) {
    ResetStatus();
    if (!TakeRecoveryLock(table)) return Fail(kErrWriteLockTimeout);
  }
  bool ok =
      ReplayJournal(table) && ApplyChangeSet(table, AllChangeBits(table)) && TrimIndexRows(table);
  // Under the write lock in save mode the release publishes every bit.
  if (ok && !(write_locked && table.save_mode)) ok = PublishChangeSet(table, AllChangeBits(table));
  if (!write_locked) WithStatusKept([&] { ReleaseRecoveryLock(table); });
  return ok;
}

}  // namespace

// Writes back what changed under the write lock, publishes it and releases
// the lock. When writing back fails the lock stays held, so that no other
// station reads a half-written table, and the changes stay in memory for
// another try.
bool ReleaseWriteLock(IsamTable& table) {
  SharingState& net = *table.net;
  // A unit under way ends with the lock; when it cannot be kept (it was
  // undone) the lock stays held like after a failed write-back.
  if (!EndChangeUnit(table)) return false;
  if (!table.read_only) {
    bool ok = true;
    if (table.save_mode) {
      // A journal still in the dialog file (its replay failed) must not be
      // overwritten by the layout: replay it now or keep it for the next
      // station.
      uint32_t size = 0;
      ok = FileSize(table.dialog_file, &size);
      if (ok && size > 1) ok = ReplayJournal(table);
      if (ok) {
        table.states[0].header_dirty = false;
        ok = PublishChangeSet(table, AllChangeBits(table));
      }
    } else if (table.in_use_marked) {
      ChangeSet bits = AnyChangeBit(table);
      for (int i = 0; i <= table.key_count; ++i) {
        if (table.states[i].header_dirty || table.states[i].changed_under_lock) {
          bits = static_cast<ChangeSet>(bits | SectionBit(i));
        }
      }
      ok = WriteBackWithHeaders(table, false);
      if (ok) {
        if (table.states[0].header_dirty || table.states[0].changed_under_lock) {
          ok = WriteDataHeader(table);
        } else {
          const uint8_t flag = table.change_cut_short ? 1 : 0;
          ok = WriteAt(table.data_file, kInUseFlagOffset, &flag, 1);
        }
      }
      if (ok) ok = PublishChangeSet(table, bits);
    }
    if (!ok) return false;
  }
  const bool unlocked = UnlockRange(table, kSlotAreaOffset, WriteRangeLength(table));
  SetLock(net, TableLock::kNone);
  if (Engine().network_mode != 0) table.in_use_marked = false;
  if (!unlocked) return Fail(kErrUnlockFailed);
  return true;
}

bool WriteLockTable(IsamTable& table) {
  SharingState& net = *table.net;
  if (net.lock == TableLock::kRead) {
    if (!UnlockOwnSlot(table)) return Fail(kErrUnlockFailed);
    SetLock(net, TableLock::kNone);
  }
  if (!LockRange(table, kSlotAreaOffset, WriteRangeLength(table), kWriteLockTimeoutMs,
                 kLockRetryDelayMs)) {
    return Fail(kErrWriteLockTimeout);
  }
  bool ok = Refresh(table, true);
  if (ok && table.save_mode) ok = TruncateJournal(table);
  if (!ok) {
    WithStatusKept([&] { UnlockRange(table, kSlotAreaOffset, WriteRangeLength(table)); });
    return false;
  }
  SetLock(net, TableLock::kWrite);
  for (HeaderState& state : table.states) state.changed_under_lock = false;
  return true;
}

bool ReadLockTable(IsamTable& table) {
  SharingState& net = *table.net;
  if (net.lock == TableLock::kWrite && !ReleaseWriteLock(table)) return Fail(kErrUnlockFailed);
  if (!ReadLockAndRefresh(table)) {
    if (EngineError() == kErrDosFailure) Fail(kErrReadLockRefresh);
    return false;
  }
  SetLock(net, TableLock::kRead);
  return true;
}

bool ReadLockAndRefresh(IsamTable& table) {
  const SharingState& net = *table.net;
  if (!LockRange(table, ChangeSlotOffset(net.slot_size, net.station),
                 static_cast<uint32_t>(net.slot_size), kLockTimeoutMs, kLockRetryDelayMs)) {
    return Fail(kErrDosFailure);
  }
  if (!Refresh(table, false)) {
    WithStatusKept([&] { UnlockOwnSlot(table); });
    return false;
  }
  return true;
}

bool UnlockOwnSlot(IsamTable& table) {
  const SharingState& net = *table.net;
  return UnlockRange(table, ChangeSlotOffset(net.slot_size, net.station),
                     static_cast<uint32_t>(net.slot_size));
}

bool UnlockTable(IsamTable& table) {
  if (!Locking(table)) return true;
  SharingState& net = *table.net;
  if (net.lock == TableLock::kWrite) {
    if (!ReleaseWriteLock(table)) return Fail(kErrUnlockFailed);
  } else if (net.lock == TableLock::kRead) {
    const bool unlocked = UnlockOwnSlot(table);
    SetLock(net, TableLock::kNone);
    if (!unlocked) return Fail(kErrUnlockFailed);
  }
  return true;
}

bool TakeOpenLock(IsamTable& table) {
  return LockRange(table, kSlotAreaOffset, Engine().station_count + 1u, kWriteLockTimeoutMs,
                   kLockRetryDelayMs);
}

bool ReleaseOpenLock(IsamTable& table) {
  return UnlockRange(table, kSlotAreaOffset, Engine().station_count + 1u);
}

bool TakeTemporaryReadLock(IsamTable& table) {
  if (table.net == nullptr || table.net->lock_free) return true;
  if (!ReadLockAndRefresh(table)) return false;
  SetLock(*table.net, TableLock::kTemporaryRead);
  return true;
}

bool ReleaseTemporaryReadLock(IsamTable& table) {
  if (table.net == nullptr) return true;
  SetLock(*table.net, TableLock::kNone);
  return UnlockOwnSlot(table);
}

bool ReleaseRecordLocks(IsamTable& table) {
  if (table.net == nullptr) return true;
  SharingState& net = *table.net;
  while (net.record_locks.count > 0) {
    const int32_t record = net.record_locks.records[0];
    uint32_t offset = 0;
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
