// Sharing state of a table opened shared: its lock state, its change slot
// and the list of its record locks. Data only; lock_protocol.h changes it.
#pragma once

#include <cstdint>
#include <memory>

namespace engine {

struct IsamTable;

// Record locks of this station: four record numbers per block, the first
// block inside the SharingState. A record lock is a lock on the record's first
// four bytes in the data file (record n: offset n x L, length 4).
struct RecordLockBlock {
  static constexpr int kRecords = 4;
  int32_t records[kRecords] = {0, 0, 0, 0};
  uint8_t count = 0;  // entries in use
  std::unique_ptr<RecordLockBlock> next;
};

// The table lock this station holds (lock_protocol.h has the transitions).
enum class TableLock : uint8_t {
  kNone,
  kTemporaryRead,  // taken by an operation's entry check, released at its exit
  kRead,
  kWrite,
};

struct SharingState {
  explicit SharingState(bool opened_lock_free) : lock_free(opened_lock_free) {}

  TableLock lock = TableLock::kNone;  // changed only by SetLock (lock_protocol.h)
  const bool lock_free;               // opened lock-free read-only: locks do nothing
  bool refresh_all = false;           // the last refresh was incomplete
  int32_t slot_area_length = 0;       // g x (station count + 1)
  int32_t slot_size = 0;              // g
  uint16_t station = 0;               // StationNumber, or 0 when not locking
  RecordLockBlock record_locks;
};

// Record-lock list bookkeeping. The suite takes no record locks itself;
// AddRecordLock lists one that was taken (tests use it to drive the
// release path).
bool RecordLockListed(const SharingState& net, int32_t record);
bool AddRecordLock(SharingState& net, int32_t record);
// Takes `record` out of the list (the last entry of the last block moves
// into its place; an emptied last block other than the first is freed).
void RemoveRecordLock(SharingState& net, int32_t record);

}  // namespace engine
