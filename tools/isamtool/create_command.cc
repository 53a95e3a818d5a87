/*
 * Creates a table from a name, a record length and a list of key descriptions. All arguments are
 * parsed before the engine starts, so a usage error returns 2 with no engine to stop; a failed
 * start or creation returns 1.
 */
#include <iostream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tools/isamtool/commands.h"
#include "tools/isamtool/hex.h"

namespace isamtool {
namespace {

// Splits at the first colon: "12:dup" gives length 12 with duplicates 1, and "12" gives duplicates
// 0. The length must lie in 0..255 because it is stored in one byte. On failure `*key` may be
// partly filled.
bool ParseKey(const std::string& text, engine::KeyDescription* key) {
  std::string length = text;
  key->duplicates = 0;
  if (std::size_t colon = text.find(':'); colon != std::string::npos) {
    if (text.substr(colon + 1) != "dup") return false;
    length = text.substr(0, colon);
    key->duplicates = 1;
  }
  std::optional<int32_t> value = ParseInt32(length);
  if (!value || *value < 0 || *value > 255) return false;
  key->key_length = static_cast<uint8_t>(*value);
  return true;
}

}  // namespace

int RunCreate(const Arguments& args) {
  if (args.empty()) {
    std::cerr << "usage: isamtool create NAME --record-length L --key LEN[:dup] ...\n";
    return 2;
  }
  std::optional<int32_t> record_length;
  std::vector<engine::KeyDescription> keys;
  for (std::size_t i = 1; i < args.size(); ++i) {
    // An option that comes last, with no value after it, falls through to the "unexpected
    // argument" branch.
    if (args[i] == "--record-length" && i + 1 < args.size()) {
      record_length = ParseInt32(args[++i]);
      if (!record_length) {
        std::cerr << "isamtool: bad record length '" << args[i] << "'\n";
        return 2;
      }
    } else if (args[i] == "--key" && i + 1 < args.size()) {
      engine::KeyDescription key;
      if (!ParseKey(args[++i], &key)) {
        std::cerr << "isamtool: bad key '" << args[i] << "' (LEN or LEN:dup)\n";
        return 2;
      }
      keys.push_back(key);
    } else {
      std::cerr << "isamtool: unexpected argument '" << args[i] << "'\n";
      return 2;
    }
  }
  if (!record_length) {
    std::cerr << "isamtool: create needs --record-length\n";
    return 2;
  }
  // Keeps the count passed below within 16 bits and equal to the size of the list passed with it.
  if (keys.size() > 0xFFFF) keys.resize(0xFFFF);
  if (!StartEngine()) return 1;
  engine::TableCreate(args[0], *record_length, static_cast<uint16_t>(keys.size()), keys);
  int code = 0;
  if (!engine::EngineOk()) {
    std::cerr << "isamtool: cannot create " << args[0] << ": " << ErrorText() << "\n";
    code = 1;
  }
  StopEngine();
  return code;
}

}  // namespace isamtool
