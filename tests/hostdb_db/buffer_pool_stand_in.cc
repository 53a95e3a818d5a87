// Minimal page-buffer hooks so that these tests link before the
// page cache is part of the build. Weak: the real cache wins when linked.
#include "engine/buffer_pool_hooks.h"
#include "engine/status.h"

namespace engine {

__attribute__((weak)) bool AllocateBuffers(int32_t, uint16_t, uint32_t* result) {
  *result = 8;
  return true;
}
__attribute__((weak)) void ReleaseBuffers() {}
__attribute__((weak)) bool WriteBackTablePages(IsamTable&, bool) { return true; }
__attribute__((weak)) void DropTablePages(IsamTable&) {}

}  // namespace engine
