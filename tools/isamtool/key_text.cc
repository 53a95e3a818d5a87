/*
 * Turns keys into hexadecimal and back; KeyFromHex refuses empty text, so the empty key has the
 * single form "-" and a key printed by KeyToHex can be typed in again.
 */
#include "tools/isamtool/key_text.h"

#include "tools/isamtool/hex.h"

namespace isamtool {

std::optional<engine::KeyText> KeyFromHex(std::string_view text) {
  if (text == "-") return engine::KeyText();
  std::optional<std::vector<uint8_t>> bytes = FromHex(text);
  if (!bytes || bytes->empty() || bytes->size() > engine::KeyText::kMax) return std::nullopt;
  return engine::KeyText(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::string KeyToHex(const engine::KeyText& key) {
  if (key.empty()) return "-";
  return ToHex(reinterpret_cast<const uint8_t*>(key.data()), key.size());
}

}  // namespace isamtool
