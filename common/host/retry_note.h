// What every lock retry of the host layer has in common: how many retries a
// station takes before it gives up, and the note at the console's status
// place while it retries, with the blanks that erase it.
#pragma once

#include <string>
#include <string_view>

namespace common {

inline constexpr int kLockRetryLimit = 50;
inline constexpr std::string_view kRetryErase = "              ";  // 14 blanks

// "Lock retry #<count>"; each caller counts in its own way.
std::string RetryNote(int count);

}  // namespace common
