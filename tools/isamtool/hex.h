// Hexadecimal texts for keys and record bytes on isamtool's command lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace isamtool {

// Lower-case hexadecimal, two digits a byte.
std::string ToHex(const uint8_t* bytes, std::size_t count);
// Pairs of hex digits (either case); nullopt for an odd count or a non-digit.
std::optional<std::vector<uint8_t>> FromHex(std::string_view text);
// A decimal 32-bit signed number, the whole text; nullopt otherwise.
std::optional<int32_t> ParseInt32(std::string_view text);
// Key bytes as text: printable ASCII as is; backslash, double quote and
// the rest as \xHH.
std::string EscapeKey(const uint8_t* bytes, std::size_t count);

}  // namespace isamtool
