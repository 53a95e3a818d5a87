// The page cache: a fixed ring of page buffers shared by every open table.
//
// EngineStart allocates the buffers once (AllocateBuffers, declared with the
// ring's other start/stop calls in page_pool.h); nothing is allocated while
// tables are worked on. The ring is kept in least-recently-used order: the
// head is the least recently used buffer, the one before it the most
// recently used. A page is read whole into the buffer and widened; it is
// packed again only on its way back to the disk, and only its used part
// (6 + n x (k + 9) bytes) is written.
//
// A pointer returned by LoadPage or NewPage stays valid until the next
// LoadPage or NewPage: a load may take the least recently used buffer. The
// last few pages loaded are never the victim, so an operation that works on
// a parent, a page and its sibling keeps all three as long as it reloads
// them after any call that loads further pages.
//
// Every page read from disk is checked before use (PageIsSound); a damaged
// page is refused with kErrDamagedPage and never held by a buffer.
#pragma once

#include <cstdint>

#include "engine/cache_figures.h"
#include "engine/internal/index_page.h"
#include "engine/internal/table.h"
#include "engine/status.h"

namespace engine {

// Notional heap of this platform for the heap reserve rule of EngineStart:
// a reserve R keeps R bytes of it free, and each buffer with its node costs
// kBufferHeapCost bytes.
inline constexpr int64_t kNotionalHeapBytes = 640 * 1024;
inline constexpr int64_t kBufferHeapCost = 2784;

// Page `page` of index `index` of `table`, widened, most recently used. A
// page number outside 1..highest or a damaged page fails with
// kErrDamagedPage; a read error with its own number. Null on failure.
WidePage* LoadPage(IsamTable& table, int index, int32_t page);
// Takes the least recently used buffer (writing it first when dirty) and a
// fresh page of the index (free chain first). The page starts empty (count
// 0, no leftmost child), clean; the caller fills it and marks it dirty.
WidePage* NewPage(IsamTable& table, int index, int32_t* page);
// The buffer (as returned by LoadPage or NewPage) differs from the disk.
void MarkDirty(const WidePage* buffer);
// Puts the page into the index's free chain and drops its buffer unwritten.
bool FreePage(IsamTable& table, int index, int32_t page);

// Writes every dirty page of the table, then every dirty key header.
bool WriteBackWithHeaders(IsamTable& table, bool drop);
// The buffers of one index become free, unwritten (refresh after another
// station changed it).
void DropIndexPages(IsamTable& table, int index);
// Every buffer's journalled mark is cleared (after the dialog file was
// committed).
void ClearJournalledMarks();
// The index and page that `buffer` (as returned by LoadPage or NewPage)
// holds for `table`; false when it holds none of the table's pages.
bool PageOfBuffer(const WidePage* buffer, const IsamTable& table, int* index, int32_t* page);
// The buffer's before-image is in the journal: its store, and a FreePage of
// its page, first make the journal durable (the write-ahead flush).
void MarkJournalled(const WidePage* buffer);

// A copy of the page as the engine sees it now: the cached buffer when it
// holds the page, else read from disk and widened. Does not change the
// ring. Used by the checker, which does its own checks: a page whose count
// is above 62 is left packed (only its count is meaningful). False with the
// status set when the page number is outside 1..highest or the read fails.
bool PeekPage(IsamTable& table, int index, int32_t page, WidePage* out);

}  // namespace engine
