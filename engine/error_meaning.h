// Short meanings of the engine's error numbers (status.h), for the line a
// program or tool adds on standard error beside its own message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// A few words on what `error` means ("the index file cannot be opened or
// was not closed after its last change"); "unknown error" for a number the
// engine does not produce.
std::string_view ErrorMeaning(uint16_t error);

// "error 10010: the index file ..." — the number and its meaning.
std::string ErrorWithMeaning(uint16_t error);

}  // namespace engine
