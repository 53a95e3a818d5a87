// Keys of index entries and the limits of a table's indexes.
#pragma once

#include "platform/text.h"

namespace engine {

inline constexpr int kMaxIndexes = 10;
inline constexpr int kMaxKeyLength = 35;
// The most levels of an index tree that a search path holds.
inline constexpr int kMaxSearchDepth = 8;

// A key of an index entry: up to 35 characters, compared as unsigned bytes.
using KeyText = platform::Text<kMaxKeyLength>;

}  // namespace engine
