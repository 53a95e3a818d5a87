#include "common/host/var_record.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "common/host/lock_retry.h"
#include "engine/change_unit.h"
#include "engine/records.h"
#include "engine/table_figures.h"
#include "engine/table_locks.h"
#include "platform/bytes.h"

namespace common {
namespace {

// Reports a failure of this layer through the engine status; false, so that
// callers can `return Report(n);`.
bool Report(uint16_t error) {
  engine::ReportError(error);
  return false;
}

// The program-wide section buffer: obtained on first use, grown when a table
// with longer sections needs it, kept to the end of the run.
std::unique_ptr<uint8_t[]> g_section;
int32_t g_section_size = 0;

// Prepares the section buffer for `table`; `*length` is its section length
// and `*highest` its highest section number.
bool ObtainSectionBuffer(engine::IsamTable* table, int32_t* length, int32_t* highest) {
  engine::RecordFigures figures;
  if (!engine::GetRecordFigures(table, &figures)) return false;
  int32_t l = figures.record_length;
  // A section must hold its leading byte, its count and its next number.
  if (l < 8) return Report(engine::kErrRecordLengthTooSmall);
  if (g_section_size < l) {
    g_section.reset();
    g_section_size = 0;
    g_section.reset(new (std::nothrow) uint8_t[static_cast<std::size_t>(l)]);
    if (!g_section) return Report(kErrNoSectionBuffer);
    g_section_size = l;
  }
  *length = l;
  *highest = figures.highest;
  return true;
}

bool InChain(int32_t highest, int32_t number) { return number >= 1 && number <= highest; }

// Reads the next number of section `number` without a refresh. The section
// buffer is free at every caller.
bool ReadNextNumber(engine::IsamTable* table, int32_t l, int32_t number, int32_t* next) {
  engine::RecordReadRun(table, number, number, g_section.get(), true);
  if (!engine::EngineOk()) {
    // A chain that cannot be read is the fatal 10140 on every table: the
    // retried 10397 of a shared one would redo a change from its start
    // after part of it was written.
    if (engine::EngineError() == engine::kErrDosFailureShared) {
      engine::ReportError(engine::kErrDosFailure);
    }
    return false;
  }
  *next = platform::LoadI32(g_section.get() + l - 4);
  return true;
}

// Finds a chain that comes back to a section it passed. The first sections
// of a walk are remembered exactly, which covers every record of a table like
// the file database's; past them Brent's method takes over (the walk is
// compared with one remembered section that jumps ahead at every power of
// two steps), so that any loop is found without remembering the whole walk.
class LoopGuard {
 public:
  explicit LoopGuard(int32_t first) : saved_(first) { seen_[0] = first; }
  // False when `next` closes a loop.
  bool Step(int32_t next) {
    for (int i = 0; i < seen_count_; ++i) {
      if (seen_[i] == next) return false;
    }
    if (seen_count_ < kRemembered) seen_[seen_count_++] = next;
    if (next == saved_) return false;
    if (++steps_ == power_) {
      saved_ = next;
      power_ *= 2;
      steps_ = 0;
    }
    return true;
  }

 private:
  static constexpr int kRemembered = 16;
  int32_t seen_[kRemembered] = {};
  int seen_count_ = 1;
  int32_t saved_;
  uint64_t power_ = 1;
  uint64_t steps_ = 0;
};

// The sections of a chain in order, as CheckChain found them. The first
// kKept are kept, so that removing the chain right after the check does not
// read their next numbers a second time.
struct ChainWalk {
  static constexpr int32_t kKept = 16;
  int32_t sections = 0;
  int32_t numbers[kKept] = {};
};

// Walks the chain from `first` by its next numbers only. Fails on a number
// out of range or a loop.
bool CheckChain(engine::IsamTable* table, int32_t l, int32_t highest, int32_t first,
                ChainWalk* walk) {
  LoopGuard guard(first);
  int32_t count = 0;
  for (int32_t current = first;;) {
    if (!InChain(highest, current)) return Report(kErrDamagedChain);
    if (count < ChainWalk::kKept) walk->numbers[count] = current;
    ++count;
    int32_t next = 0;
    if (!ReadNextNumber(table, l, current, &next)) return false;
    if (next == 0) break;
    if (!guard.Step(next)) return Report(kErrDamagedChain);
    current = next;
  }
  walk->sections = count;
  return true;
}

// Removes a chain that CheckChain accepted. Removing a section changes only
// its first four bytes (the free-chain link), never its next number.
bool RemoveChain(engine::IsamTable* table, int32_t l, const ChainWalk& walk) {
  int32_t current = walk.numbers[0];
  for (int32_t i = 0; i < walk.sections && current != 0; ++i) {
    int32_t next = 0;
    if (i + 1 == walk.sections) {
      next = 0;
    } else if (i + 1 < ChainWalk::kKept) {
      next = walk.numbers[i + 1];
    } else if (!ReadNextNumber(table, l, current, &next)) {
      return false;
    }
    engine::RecordRemove(table, current);
    if (!engine::EngineOk()) return false;
    current = next;
  }
  return true;
}

void FillSection(uint8_t* section, int32_t l, bool continuation, const uint8_t* bytes,
                 int32_t count, int32_t next) {
  std::memset(section, 0, static_cast<std::size_t>(l));
  int32_t start = 0;
  if (continuation) {
    section[0] = 1;
    start = 1;
  }
  if (count > 0) std::memcpy(section + start, bytes, static_cast<std::size_t>(count));
  platform::StoreU16(section + l - 6, static_cast<uint16_t>(count));
  platform::StoreI32(section + l - 4, next);
}

// Stores the bytes after the first section as continuation sections, last
// first, so that each is written once already pointing at its successor.
bool WriteTail(engine::IsamTable* table, int32_t l, const uint8_t* tail, int32_t tail_length,
               int32_t* head) {
  const int32_t piece = l - 7;
  const int32_t k = (tail_length + piece - 1) / piece;
  int32_t next = 0;
  for (int32_t i = k - 1; i >= 0; --i) {
    int32_t count = i == k - 1 ? tail_length - (k - 1) * piece : piece;
    FillSection(g_section.get(), l, true, tail + static_cast<std::ptrdiff_t>(i) * piece, count,
                next);
    int32_t number = 0;
    engine::RecordInsert(table, &number, g_section.get());
    if (!engine::EngineOk()) return false;
    next = number;
  }
  *head = next;
  return true;
}

// Builds the first section of a record of `length` bytes in the section
// buffer, storing its tail first when it has one.
bool PrepareRecord(engine::IsamTable* table, int32_t l, const uint8_t* bytes, uint16_t length) {
  const int32_t first_capacity = l - 6;
  int32_t next = 0;
  int32_t count = length;
  if (length > first_capacity) {
    if (!WriteTail(table, l, bytes + first_capacity, length - first_capacity, &next)) {
      return false;
    }
    count = first_capacity;
  }
  FillSection(g_section.get(), l, false, bytes, count, next);
  return true;
}

// A chain stored in one go lies in consecutive sections with its first
// section last (the tail is stored last chunk first), so the sections just
// below a record's first section are most often its continuations. The read
// of the first section takes as many of them as a record of the capacity
// can have, up to kWindowSections: such a chain costs one request. Sections
// outside the window are read one by one as before.
constexpr int32_t kWindowSections = 8;
std::unique_ptr<uint8_t[]> g_window;
int32_t g_window_size = 0;

// The window buffer for `sections` sections of `l` bytes; null when there is
// no memory for it (the chain is then read section by section).
uint8_t* WindowBuffer(int32_t l, int32_t sections) {
  const int32_t size = l * sections;
  if (g_window_size < size) {
    g_window.reset(new (std::nothrow) uint8_t[static_cast<std::size_t>(size)]);
    g_window_size = g_window ? size : 0;
  }
  return g_window.get();
}

// Reads sections `first`..`last` into the window. False (with the status
// cleared) when the read fails; the caller then reads section by section and
// reports what that read meets.
bool ReadWindow(engine::IsamTable* table, int32_t first, int32_t last, uint8_t* window) {
  engine::RecordReadRun(table, first, last, window, true);
  if (engine::EngineOk()) return true;
  engine::ClearStatus();
  return false;
}

// Reads the chain into `buffer`; `*copied` is what was copied.
bool ReadChain(engine::IsamTable* table, int32_t l, int32_t highest, int32_t reference,
               uint8_t* buffer, uint16_t capacity, uint16_t* copied) {
  int32_t window_first = reference + 1;  // empty window
  uint8_t* window = nullptr;
  const int32_t most = std::min(SectionsForLength(l, capacity), kWindowSections);
  if (most > 1 && InChain(highest, reference)) {
    const int32_t first = std::max(1, reference - (most - 1));
    window = WindowBuffer(l, most);
    if (window != nullptr && ReadWindow(table, first, reference, window)) window_first = first;
  }

  uint8_t* section = g_section.get();
  LoopGuard guard(reference);
  uint16_t done = 0;
  bool first = true;
  for (int32_t current = reference;;) {
    if (!InChain(highest, current)) return Report(kErrDamagedChain);
    if (current >= window_first && current <= reference) {
      section = window + static_cast<std::ptrdiff_t>(current - window_first) * l;
    } else {
      section = g_section.get();
      engine::RecordRead(table, current, section, true);
      if (!engine::EngineOk()) return false;
    }
    const int32_t room = first ? l - 6 : l - 7;
    const uint16_t count = platform::LoadU16(section + l - 6);
    if (count > room) return Report(kErrDamagedChain);
    const uint16_t m = std::min<uint16_t>(count, static_cast<uint16_t>(capacity - done));
    if (m > 0) std::memcpy(buffer + done, section + (first ? 0 : 1), m);
    done = static_cast<uint16_t>(done + m);
    const int32_t next = platform::LoadI32(section + l - 4);
    if (next == 0 || done == capacity) break;
    if (!guard.Step(next)) return Report(kErrDamagedChain);
    current = next;
    first = false;
  }
  *copied = done;
  return true;
}

// Does the stored record at `reference` hold `length` bytes whose part
// after the first section equals that of `bytes`? Read before anything is
// written; a read failure fails with its status.
bool TailUnchanged(engine::IsamTable* table, int32_t l, int32_t highest, int32_t reference,
                   const uint8_t* bytes, uint16_t length, bool* same) {
  *same = false;
  // One byte more than the new record: a longer stored record differs.
  const uint32_t capacity = std::min<uint32_t>(length + 1u, 0xFFFFu);
  std::unique_ptr<uint8_t[]> stored(new (std::nothrow) uint8_t[capacity]);
  if (!stored) return true;  // rewritten whole, as without the comparison
  uint16_t copied = 0;
  if (!ReadChain(table, l, highest, reference, stored.get(), static_cast<uint16_t>(capacity),
                 &copied)) {
    return false;
  }
  const std::size_t first = static_cast<std::size_t>(l - 6);
  *same = copied == length && capacity > length &&
          std::memcmp(stored.get() + first, bytes + first, length - first) == 0;
  return true;
}

}  // namespace

int32_t SectionsForLength(int32_t section_length, int32_t length) {
  const int32_t first = section_length - 6;
  if (length <= first) return 1;
  const int32_t piece = section_length - 7;
  return 1 + (length - first + piece - 1) / piece;
}

void AddVarRecord(engine::IsamTable* table, int32_t* reference, const uint8_t* bytes,
                  uint16_t length) {
  engine::ClearStatus();
  int32_t l = 0;
  int32_t highest = 0;
  if (!ObtainSectionBuffer(table, &l, &highest)) return;
  if (!PrepareRecord(table, l, bytes, length)) return;
  engine::RecordInsert(table, reference, g_section.get());
}

void UpdateVarRecord(engine::IsamTable* table, int32_t reference, const uint8_t* bytes,
                     uint16_t length) {
  engine::ClearStatus();
  int32_t l = 0;
  int32_t highest = 0;
  if (!ObtainSectionBuffer(table, &l, &highest)) return;
  if (!InChain(highest, reference)) {
    Report(kErrDamagedChain);
    return;
  }
  // The old tail is checked before anything is written, so that a damaged
  // one fails the update with the stored record untouched.
  int32_t old_tail = 0;
  ChainWalk old_chain;
  if (!ReadNextNumber(table, l, reference, &old_tail)) return;
  if (old_tail != 0 && !CheckChain(table, l, highest, old_tail, &old_chain)) return;
  const int32_t first_capacity = l - 6;
  bool same_tail = false;
  if (old_tail != 0 && length > first_capacity &&
      !TailUnchanged(table, l, highest, reference, bytes, length, &same_tail)) {
    return;
  }
  if (same_tail) {
    // Only the first section changes (a refresh of size, date and time):
    // the tail stays where it is.
    FillSection(g_section.get(), l, false, bytes, first_capacity, old_tail);
  } else if (!PrepareRecord(table, l, bytes, length)) {
    // Storing the new tail takes free or new sections only, so the old
    // tail's sections are as the check found them.
    return;
  }
  // The first section is rewritten in place; in a change unit that ends
  // the unit's journal with the rewrite, so that a kill leaves the whole
  // change or none of it. The old tail is released only once nothing refers
  // to it any more.
  engine::TableRewriteRecord(table, reference, g_section.get());
  if (!engine::EngineOk()) return;
  if (old_tail != 0 && !same_tail) RemoveChain(table, l, old_chain);
}

void DeleteVarRecord(engine::IsamTable* table, int32_t reference) {
  engine::ClearStatus();
  int32_t l = 0;
  int32_t highest = 0;
  if (!ObtainSectionBuffer(table, &l, &highest)) return;
  ChainWalk chain;
  if (!CheckChain(table, l, highest, reference, &chain)) return;
  RemoveChain(table, l, chain);
}

void ReadVarRecord(engine::IsamTable* table, int32_t reference, uint8_t* buffer, uint16_t* length) {
  engine::ClearStatus();
  const uint16_t capacity = *length;
  *length = 0;
  int32_t l = 0;
  int32_t highest = 0;
  if (!ObtainSectionBuffer(table, &l, &highest)) return;

  bool read_locked = false;
  if (engine::TableLocks(table).unlocked_shared() && !engine::RecordLockHeld(table, reference)) {
    engine::TableReadLock(table);
    if (!engine::EngineOk()) return;
    read_locked = true;
    // The lock's refresh may have moved the highest section.
    engine::RecordFigures figures;
    if (engine::GetRecordFigures(table, &figures)) highest = figures.highest;
  }

  uint16_t copied = 0;
  if (ReadChain(table, l, highest, reference, buffer, capacity, &copied)) *length = copied;

  if (read_locked) ReleaseReadLock(table);
}

void ReleaseReadLock(engine::IsamTable* table) {
  // The read's failure stands unless the unlock fails too.
  engine::KeepFailureThrough(engine::WhenBothFail::kStepStands,
                             [table] { engine::TableUnlock(table); });
}

}  // namespace common
