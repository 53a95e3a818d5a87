// The engine error numbers of failed file calls, for the engine's file
// services and for tools that read or mend a table's files outside the
// engine (a table the engine refuses to open) and report as the engine
// does:
//
//   call               DOS 2   DOS 3   DOS 4   DOS 6   DOS 12  other
//   create             9903    9900    9901    -       -       10140
//   open               9903    9900    9901    -       9908    10140
//   close              -       -       -       9904    -       10140
//   delete             9903    9900    -       -       -       10140
//   read/write/size/
//   flush              -       -       -       9904    -       10140
//
// A short read is 10070, a short write 10075; a range past 4 GiB is 10140.
#pragma once

#include <cstdint>

namespace engine {

enum class FileCall : uint8_t { kCreate, kOpen, kClose, kDelete, kHandle };

// The engine number of DOS error `dos` (not 0) returned by `call`.
uint16_t FileCallError(FileCall call, uint16_t dos);

}  // namespace engine
