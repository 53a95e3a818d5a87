/*
 * Builds the numbered retry text: 3 gives "Lock retry #3".
 */
#include "common/host/retry_note.h"

namespace common {

std::string RetryNote(int count) { return "Lock retry #" + std::to_string(count); }

}  // namespace common
