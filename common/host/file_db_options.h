// The bits of the host configuration's FileDbOptions word that the suite
// reads. Neither the configuration record nor the keyword index owns them,
// so both take them from here.
#pragma once

#include <cstdint>

namespace common {

// Bit 19: long descriptions are word-indexed too.
inline constexpr uint32_t kIndexLongDescriptions = 0x00080000;

}  // namespace common
