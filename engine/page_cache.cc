#include "engine/internal/page_cache.h"

#include <cassert>
#include <memory>
#include <new>

#include "engine/file_services.h"
#include "engine/internal/engine_state.h"
#include "engine/internal/page_pool.h"
#include "engine/internal/slot_allocation.h"
#include "engine/internal/table_files.h"

namespace engine {
namespace {

// One buffer of the ring. `owner` is null while the buffer holds no page.
struct BufferNode {
  int previous = 0;
  int next = 0;
  IsamTable* owner = nullptr;
  int32_t page = 0;
  uint16_t index = 0;
  bool dirty = false;
  bool journalled = false;
};

struct Cache {
  std::unique_ptr<WidePage[]> buffers;
  std::unique_ptr<BufferNode[]> nodes;
  int count = 0;
  int head = 0;  // least recently used; nodes[head].previous is the most recent
  WriteAheadFlush write_ahead = nullptr;
  uint64_t reads = 0;
  uint64_t writes = 0;
};

// Never destroyed: the exit procedure that closes open tables (and writes
// their pages back) may run after static objects are gone.
Cache& TheCache() {
  static Cache* cache = new Cache;
  return *cache;
}

#ifndef NDEBUG
// The ring holds every buffer once: `count` steps forward from the head
// come back to it, each node's neighbours pointing back at it.
bool RingIsWhole(const Cache& c) {
  int n = c.head;
  for (int i = 0; i < c.count; ++i) {
    const BufferNode& node = c.nodes[n];
    if (c.nodes[node.next].previous != n || c.nodes[node.previous].next != n) return false;
    n = node.next;
    if (n == c.head && i + 1 != c.count) return false;
  }
  return c.count == 0 || n == c.head;
}
#endif

void Unlink(Cache& c, int n) {
  BufferNode& node = c.nodes[n];
  assert(c.nodes[node.previous].next == n && c.nodes[node.next].previous == n && "ring links");
  c.nodes[node.previous].next = node.next;
  c.nodes[node.next].previous = node.previous;
}

// Links node n in just before the head (the most recently used place).
void LinkBeforeHead(Cache& c, int n) {
  int tail = c.nodes[c.head].previous;
  c.nodes[n].previous = tail;
  c.nodes[n].next = c.head;
  c.nodes[tail].next = n;
  c.nodes[c.head].previous = n;
}

void Touch(Cache& c, int n) {
  if (c.nodes[c.head].previous == n) return;
  if (n == c.head) {
    c.head = c.nodes[c.head].next;
    return;
  }
  Unlink(c, n);
  LinkBeforeHead(c, n);
}

// Moves every free buffer to the least recently used end, so that free
// buffers are reused before any buffer that holds a page. The order of the
// buffers that hold pages does not change.
void GatherFreeBuffers(Cache& c) {
  for (int n = 0; n < c.count; ++n) {
    if (c.nodes[n].owner != nullptr || n == c.head) continue;
    if (c.nodes[c.head].previous != n) {
      Unlink(c, n);
      LinkBeforeHead(c, n);
    }
    c.head = n;
  }
  assert(RingIsWhole(c));
}

void Release(BufferNode& node) {
  node.owner = nullptr;
  node.page = 0;
  node.index = 0;
  node.dirty = false;
  node.journalled = false;
}

int FindNode(Cache& c, const IsamTable& table, int index, int32_t page) {
  int n = c.count == 0 ? -1 : c.nodes[c.head].previous;
  for (int i = 0; i < c.count; ++i) {
    const BufferNode& node = c.nodes[n];
    if (node.owner == &table && node.page == page && node.index == index) return n;
    n = node.previous;
  }
  return -1;
}

int NodeOf(Cache& c, const WidePage* buffer) {
  if (c.count == 0 || buffer < c.buffers.get() || buffer >= c.buffers.get() + c.count) return -1;
  return static_cast<int>(buffer - c.buffers.get());
}

bool PageSizeUsable(const HeaderState& state) {
  return state.unit_size >= kPageHeaderBytes && state.unit_size <= kWidePageBytes &&
         state.key_length >= 1 && state.key_length <= kMaxKeyLength;
}

// Before a journalled page reaches its file (or its place takes a chain
// link), the journal that holds its before-image is made durable.
bool WriteAhead(Cache& c, const BufferNode& node, IsamTable& table) {
  if (!node.journalled || !table.save_mode) return true;
  assert(c.write_ahead != nullptr && "EngineStart installs the write-ahead flush");
  if (!c.write_ahead(table)) return false;
  ClearJournalledMarks();
  return true;
}

// Writes buffer n back to its page. With `rewiden` the buffer stays usable
// as the page afterwards; without, it is about to take another page. A
// failed write leaves the buffer widened and dirty.
bool Store(Cache& c, int n, bool rewiden) {
  BufferNode& node = c.nodes[n];
  IsamTable& table = *node.owner;
  const HeaderState& state = table.states[node.index];
  WidePage& buffer = c.buffers[n];
  if (!WriteAhead(c, node, table)) return false;
  if (buffer.count() > kPageMaxItems)
    return FailDamaged(kErrDamagedPage, DamageSite::kPageItemCount);
  if (!PageSizeUsable(state)) return FailDamaged(kErrDamagedPage, DamageSite::kPageSize);
  uint32_t offset = 0;
  if (!SlotOffset(table, node.index, node.page, &offset)) return false;
  PackPage(buffer, state.key_length);
  bool written = WriteAt(table.index_file, offset, buffer.bytes.data(),
                         UsedPageBytes(buffer.count(), state.key_length));
  if (rewiden || !written) UnpackPage(buffer, state.key_length);
  if (!written) return false;
  ++c.writes;
  node.dirty = false;
  return true;
}

// Frees the least recently used buffer for another page, writing it first
// when dirty. -1 when that write failed (the buffer keeps its page).
int TakeVictim(Cache& c) {
  int n = c.head;
  BufferNode& node = c.nodes[n];
  if (node.owner != nullptr && node.dirty && !Store(c, n, false)) return -1;
  Release(node);
  return n;
}

void Assign(Cache& c, int n, IsamTable& table, int index, int32_t page) {
  BufferNode& node = c.nodes[n];
  assert(node.owner == nullptr && "a buffer is handed out for a page only once it is free");
  node.owner = &table;
  node.index = static_cast<uint16_t>(index);
  node.page = page;
  node.dirty = false;
  node.journalled = false;
  Touch(c, n);
}

// Reads page `page` into `buffer` as it is on disk (packed).
bool ReadPlace(IsamTable& table, int index, int32_t page, WidePage& buffer) {
  const HeaderState& state = table.states[index];
  if (page < 1 || page > state.highest)
    return FailDamaged(kErrDamagedPage, DamageSite::kPageNumber);
  if (!PageSizeUsable(state)) return FailDamaged(kErrDamagedPage, DamageSite::kPageSize);
  uint32_t offset = 0;
  if (!SlotOffset(table, index, page, &offset)) return false;
  return ReadAt(table.index_file, offset, buffer.bytes.data(),
                static_cast<uint32_t>(state.unit_size));
}

}  // namespace

bool AllocateBuffers(int32_t heap_reserve, uint16_t /*ems_buffers*/, uint32_t* result) {
  ReleaseBuffers();
  Cache& c = TheCache();
  int64_t reserve = heap_reserve < 0 ? 0 : heap_reserve;
  const bool minimum_only = reserve >= kMinimumBuffersOnly;
  if (minimum_only) reserve -= kMinimumBuffersOnly;
  // No expanded memory on this platform: every buffer is a heap buffer.
  int64_t fit = reserve > kNotionalHeapBytes ? 0 : (kNotionalHeapBytes - reserve) / kBufferHeapCost;
  int64_t limit = minimum_only ? kMinimumBuffers : 65535;
  int count = static_cast<int>(fit < limit ? fit : limit);
  if (count < kMinimumBuffers) return Fail(kErrTooFewBuffers);
  c.buffers.reset(new (std::nothrow) WidePage[static_cast<std::size_t>(count)]);
  c.nodes.reset(new (std::nothrow) BufferNode[static_cast<std::size_t>(count)]);
  if (!c.buffers || !c.nodes) {
    ReleaseBuffers();
    return Fail(kErrTooFewBuffers);
  }
  // The first node forms the ring alone; each further one goes right after
  // the head.
  c.count = count;
  c.head = 0;
  c.nodes[0].previous = c.nodes[0].next = 0;
  for (int n = 1; n < count; ++n) {
    int after = c.nodes[c.head].next;
    c.nodes[n].previous = c.head;
    c.nodes[n].next = after;
    c.nodes[after].previous = n;
    c.nodes[c.head].next = n;
  }
  assert(RingIsWhole(c));
  c.reads = c.writes = 0;
  *result = static_cast<uint32_t>(count);
  return true;
}

void SetWriteAheadFlush(WriteAheadFlush flush) { TheCache().write_ahead = flush; }

void ReleaseBuffers() {
  Cache& c = TheCache();
  c.buffers.reset();
  c.nodes.reset();
  c.count = 0;
  c.head = 0;
}

WidePage* LoadPage(IsamTable& table, int index, int32_t page) {
  Cache& c = TheCache();
  if (c.count == 0) {
    Fail(kErrTooFewBuffers);
    return nullptr;
  }
  const HeaderState& state = table.states[index];
  if (page < 1 || page > state.highest) {
    FailDamaged(kErrDamagedPage, DamageSite::kPageNumber);
    return nullptr;
  }
  int n = FindNode(c, table, index, page);
  if (n >= 0) {
    Touch(c, n);
    return &c.buffers[n];
  }
  n = TakeVictim(c);
  if (n < 0) return nullptr;
  WidePage& buffer = c.buffers[n];
  if (!ReadPlace(table, index, page, buffer)) return nullptr;
  ++c.reads;
  if (buffer.count() > kPageMaxItems) {
    FailDamaged(kErrDamagedPage, DamageSite::kPageItemCount);
    return nullptr;
  }
  UnpackPage(buffer, state.key_length);
  if (!PageIsSound(buffer, state.key_length, state.highest)) {
    FailDamaged(kErrDamagedPage, DamageSite::kPageContent);
    return nullptr;
  }
  Assign(c, n, table, index, page);
  return &buffer;
}

WidePage* NewPage(IsamTable& table, int index, int32_t* page) {
  Cache& c = TheCache();
  if (c.count == 0) {
    Fail(kErrTooFewBuffers);
    return nullptr;
  }
  int n = TakeVictim(c);
  if (n < 0) return nullptr;
  int32_t number = 0;
  if (!AllocateSlot(table, index, &number)) return nullptr;
  // A page handed out again must not also live in another buffer.
  if (int stale = FindNode(c, table, index, number); stale >= 0) Release(c.nodes[stale]);
  WidePage& buffer = c.buffers[n];
  buffer.set_count(0);
  buffer.set_child(0, 0);
  Assign(c, n, table, index, number);
  *page = number;
  return &buffer;
}

void MarkDirty(const WidePage* buffer) {
  Cache& c = TheCache();
  int n = NodeOf(c, buffer);
  if (n >= 0 && c.nodes[n].owner != nullptr) c.nodes[n].dirty = true;
}

bool PageOfBuffer(const WidePage* buffer, const IsamTable& table, int* index, int32_t* page) {
  Cache& c = TheCache();
  int n = NodeOf(c, buffer);
  if (n < 0 || c.nodes[n].owner != &table) return false;
  *index = c.nodes[n].index;
  *page = c.nodes[n].page;
  return true;
}

void MarkJournalled(const WidePage* buffer) {
  Cache& c = TheCache();
  int n = NodeOf(c, buffer);
  if (n >= 0 && c.nodes[n].owner != nullptr) c.nodes[n].journalled = true;
}

bool FreePage(IsamTable& table, int index, int32_t page) {
  Cache& c = TheCache();
  if (int n = FindNode(c, table, index, page); n >= 0) {
    // The chain link goes into the page's place: its image must be on the
    // medium first.
    if (!WriteAhead(c, c.nodes[n], table)) return false;
    Release(c.nodes[n]);
    GatherFreeBuffers(c);
  }
  return FreeSlot(table, index, page);
}

bool WriteBackTablePages(IsamTable& table, bool drop) {
  Cache& c = TheCache();
  bool ok = true;
  for (int n = 0; n < c.count && ok; ++n) {
    BufferNode& node = c.nodes[n];
    if (node.owner != &table) continue;
    if (node.dirty) ok = Store(c, n, !drop);
    if (ok && drop) Release(node);
  }
  if (drop) GatherFreeBuffers(c);
  return ok;
}

bool WriteBackWithHeaders(IsamTable& table, bool drop) {
  if (!WriteBackTablePages(table, drop)) return false;
  return WriteDirtyKeyHeaders(table);
}

void DropTablePages(IsamTable& table) {
  Cache& c = TheCache();
  for (int n = 0; n < c.count; ++n) {
    if (c.nodes[n].owner == &table) Release(c.nodes[n]);
  }
  GatherFreeBuffers(c);
}

void DropIndexPages(IsamTable& table, int index) {
  Cache& c = TheCache();
  for (int n = 0; n < c.count; ++n) {
    if (c.nodes[n].owner == &table && c.nodes[n].index == index) Release(c.nodes[n]);
  }
  GatherFreeBuffers(c);
}

void ClearJournalledMarks() {
  Cache& c = TheCache();
  for (int n = 0; n < c.count; ++n) c.nodes[n].journalled = false;
}

bool PeekPage(IsamTable& table, int index, int32_t page, WidePage* out) {
  Cache& c = TheCache();
  if (int n = FindNode(c, table, index, page); n >= 0) {
    *out = c.buffers[n];
    return true;
  }
  if (!ReadPlace(table, index, page, *out)) return false;
  if (out->count() <= kPageMaxItems) UnpackPage(*out, table.states[index].key_length);
  return true;
}

PageCacheStats CacheStats() {
  Cache& c = TheCache();
  PageCacheStats stats;
  stats.buffers = c.count;
  for (int n = 0; n < c.count; ++n) {
    if (c.nodes[n].owner != nullptr) ++stats.owned;
    if (c.nodes[n].dirty) ++stats.dirty;
  }
  stats.reads = c.reads;
  stats.writes = c.writes;
  return stats;
}

}  // namespace engine
