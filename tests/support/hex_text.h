// Bytes as upper-case hex pairs separated by blanks ("12 34"), so that tests
// can state expected bytes readably.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace testing_support {

std::string Hex(const uint8_t* bytes, std::size_t count);
std::string Hex(std::string_view bytes);

}  // namespace testing_support
