// What the engine's start, stop and table close need from the page cache.
// The page cache implements these; the engine calls them.
#pragma once

#include <cstdint>

namespace engine {

struct IsamTable;

// Allocates the page buffers at EngineStart. `heap_reserve` is already made
// non-negative; bit 30 set (0x40000000) asks for the minimum only (exactly 8
// buffers), the rest of it being the reserve. `ems_buffers` is 0 on this
// platform. On success `*result` is (expanded-memory buffers << 16) | heap
// buffers; fewer than 8 buffers fail with 10000 and keep nothing. Sets the
// status on failure.
bool AllocateBuffers(int32_t heap_reserve, uint16_t ems_buffers, uint32_t* result);
// Gives back every buffer at EngineStop; the ring is empty afterwards.
void ReleaseBuffers();

// Writes every dirty page of `table` back; with `drop` the table's buffers
// become free. Sets the status on failure (the failed buffer stays dirty).
bool WriteBackTablePages(IsamTable& table, bool drop);
// The table's buffers become free, unwritten.
void DropTablePages(IsamTable& table);

}  // namespace engine
