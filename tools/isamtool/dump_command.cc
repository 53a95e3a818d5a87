#include <iostream>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "engine/key_search.h"
#include "platform/text_encoding.h"
#include "tools/isamtool/commands.h"
#include "tools/isamtool/hex.h"

namespace isamtool {
namespace {

// A key as text: code page 437 letters and signs in the locale's encoding
// where it has them; the rest as EscapeKey writes it (\xHH).
std::string KeyForLocale(const engine::KeyText& key) {
  std::string out;
  for (std::size_t i = 0; i < key.size(); ++i) {
    auto byte = static_cast<uint8_t>(key[i]);
    std::optional<std::string> shown;
    if (byte >= 0x80) shown = platform::Cp437ToLocale(byte);
    out += shown ? *shown : EscapeKey(&byte, 1);
  }
  return out;
}

}  // namespace

int RunDump(const Arguments& args) {
  std::optional<int32_t> index;
  if (args.size() == 3 && args[1] == "--index") index = ParseInt32(args[2]);
  if (!index) {
    std::cerr << "usage: isamtool dump NAME --index N\n";
    return 2;
  }
  platform::UseLocaleEncoding();
  engine::IsamTable* table = OpenForReading(args[0]);
  if (table == nullptr) return 1;
  int code = 0;
  engine::KeyRewind(table, *index);
  int32_t record = 0;
  engine::KeyText key;
  // The walk ends at the last entry; a damaged tree ends it with an error,
  // and the entry count bounds it in any case.
  int64_t limit = static_cast<int64_t>(engine::KeyTotal(table, *index)) + 1;
  if (!engine::EngineOk()) limit = 0;
  for (int64_t step = 0; engine::EngineOk() && step <= limit; ++step) {
    engine::KeyStepForward(table, *index, &record, &key);
    if (!engine::EngineOk()) break;
    std::cout << '"' << KeyForLocale(key) << "\" " << record << "\n";
  }
  if (engine::EngineOk()) {
    std::cerr << "isamtool: index " << *index << " holds more entries than its count\n";
    code = 1;
  } else if (engine::EngineError() != engine::kErrStepPastEnd) {
    std::cerr << "isamtool: dump of index " << *index << " stopped: " << ErrorText() << "\n";
    SayDamageSite();
    code = 1;
  }
  CloseAndStop(&table);
  return code;
}

}  // namespace isamtool
