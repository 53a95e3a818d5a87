// The entry check and exit step that every engine operation runs.
//
//   OperationGuard guard(table, kOpChanges | kOpNeedsWriteLock);
//   if (!guard.ok()) return;   // status already set
//   ... the operation ...      // the exit step runs when guard goes away
//
// Engine-wide operations pass NoTable(), which skips every table check.
#pragma once

#include <cstdint>

namespace engine {

struct IsamTable;

// Entry-check flags. The low byte carries an index number with kOpIndexNumber.
inline constexpr uint16_t kOpChanges = 0x0800;         // refused on a read-only table (10065)
inline constexpr uint16_t kOpNeedsWriteLock = 0x0100;  // shared table must be write-locked (10398)
inline constexpr uint16_t kOpIndexNumber = 0x0400;     // low byte must lie in 1..key count (10164)
inline constexpr uint16_t kOpRefresh = 0x0200;         // temporary read lock with refresh

// Flag sets of the operations.
inline constexpr uint16_t kOpRecordRead = kOpRefresh;
inline constexpr uint16_t kOpRecordChange = kOpChanges | kOpNeedsWriteLock;  // 0x0900
inline constexpr uint16_t KeyReadFlags(int index) {
  return static_cast<uint16_t>(kOpIndexNumber | kOpRefresh | (index & 0xFF));  // 0x0600 + n
}
inline constexpr uint16_t KeyChangeFlags(int index) {
  return static_cast<uint16_t>(kOpChanges | kOpIndexNumber | kOpNeedsWriteLock |
                               (index & 0xFF));  // 0x0D00 + n
}

// The reserved reference of engine-wide operations; never dereferenced.
IsamTable* NoTable();

// Runs the entry check; false (with the status set) when the call is refused.
// A table reference is accepted only while it is in the open-tables list, so
// a stale or foreign pointer is refused (10445) without being read.
bool EnterOperation(IsamTable* table, uint16_t flags);
// The exit step; also after a refused entry.
void ExitOperation(IsamTable* table);

class OperationGuard {
 public:
  OperationGuard(IsamTable* table, uint16_t flags)
      : table_(table), entered_(EnterOperation(table, flags)) {}
  ~OperationGuard() { ExitOperation(table_); }
  OperationGuard(const OperationGuard&) = delete;
  OperationGuard& operator=(const OperationGuard&) = delete;

  bool ok() const { return entered_; }
  // For an operation that deleted its table: the exit step must not be handed
  // the freed pointer (it would only compare it, but that is still a use).
  void ForgetTable() { table_ = nullptr; }

 private:
  IsamTable* table_;
  bool entered_;
};

}  // namespace engine
