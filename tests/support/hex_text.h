// Bytes as hex text: upper-case pairs separated by blanks ("12 34") so that
// tests can state expected bytes readably, or plain digits for isamtool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace testing_support {

std::string Hex(const uint8_t* bytes, std::size_t count);
std::string Hex(std::string_view bytes);

// Bytes as lower-case hex digits without separators ("1234"), as isamtool
// takes and prints keys and record bytes.
std::string HexDigits(std::string_view bytes);

}  // namespace testing_support
