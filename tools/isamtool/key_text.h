// Keys on isamtool's command lines and in its output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/key_text.h"

namespace isamtool {

// A key in hexadecimal, "-" for the empty key; nullopt when malformed or
// longer than 35 bytes.
std::optional<engine::KeyText> KeyFromHex(std::string_view text);
// The key in hexadecimal, "-" for the empty key.
std::string KeyToHex(const engine::KeyText& key);

}  // namespace isamtool
