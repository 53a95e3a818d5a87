// The process's standard input as a byte source read as it comes (a pipe or
// a redirected file).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Whether there is a standard input to read a list from: descriptor 0 is
// open and is not a terminal (on a terminal the console reads its keys).
bool StandardInputReadable();

enum class InputRead { kData, kEnd, kStopped, kError };

// Reads up to `count` bytes of what has arrived, waiting until something
// does: kData with `*done` above 0, kEnd at the end of the input, kStopped
// when a stop request (stop_signals.h) ended the wait, kError otherwise.
InputRead ReadStandardInput(uint8_t* buffer, std::size_t count, std::size_t* done);

}  // namespace platform
