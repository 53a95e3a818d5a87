// Keyword lock hooks that take the file's own byte-range lock in a single
// attempt, so that two handles of one file contend as two stations do.
#pragma once

#include "common/host/keyword_index.h"

namespace common {

inline KeywordLockHooks FileLockHooks() {
  KeywordLockHooks hooks;
  hooks.lock = [](platform::File& file, uint32_t offset, uint32_t length, uint32_t, uint32_t) {
    return file.Lock(offset, length) == platform::kDosOk;
  };
  hooks.unlock = [](platform::File& file, uint32_t offset, uint32_t length) {
    file.Unlock(offset, length);
  };
  return hooks;
}

}  // namespace common
