// What the engine's start, stop and table close need from the page cache:
// the buffer ring's lifetime and the write-ahead flush. The page cache
// implements these; the engine calls them.
#pragma once

#include <cstdint>

#include "engine/cache_figures.h"  // kMinimumBuffersOnly

namespace engine {

struct IsamTable;

// Allocates the page buffers at EngineStart. `heap_reserve` is already made
// non-negative; kMinimumBuffersOnly added to it asks for the minimum only,
// the rest of it being the reserve. `ems_buffers` is 0 on this
// platform. On success `*result` is (expanded-memory buffers << 16) | heap
// buffers; fewer than 8 buffers fail with 10000 and keep nothing. Sets the
// status on failure.
bool AllocateBuffers(int32_t heap_reserve, uint16_t ems_buffers, uint32_t* result);
// Gives back every buffer at EngineStop; the ring is empty afterwards.
void ReleaseBuffers();

// Write-ahead: a page whose before-image is in the save journal must not
// reach the index file (nor its place take a free-chain link) before the
// journal is durable. The page cache calls this flush for such a page
// first; false (with the status set) keeps the page from being written.
// EngineStart installs the journal's flush, so the cache never names the
// journal (it sits below it).
using WriteAheadFlush = bool (*)(IsamTable& table);
void SetWriteAheadFlush(WriteAheadFlush flush);

// Writes every dirty page of `table` back; with `drop` the table's buffers
// become free. Sets the status on failure (the failed buffer stays dirty).
bool WriteBackTablePages(IsamTable& table, bool drop);
// The table's buffers become free, unwritten.
void DropTablePages(IsamTable& table);

}  // namespace engine
