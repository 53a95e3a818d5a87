#include <iostream>
#include <string>

#include "engine/engine.h"
#include "engine/key_search.h"
#include "tools/isamtool/commands.h"
#include "tools/isamtool/hex.h"

namespace isamtool {

int RunDump(const Arguments& args) {
  std::optional<int32_t> index;
  if (args.size() == 3 && args[1] == "--index") index = ParseInt32(args[2]);
  if (!index) {
    std::cerr << "usage: isamtool dump NAME --index N\n";
    return 2;
  }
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
    std::cout << '"' << EscapeKey(reinterpret_cast<const uint8_t*>(key.data()), key.size()) << "\" "
              << record << "\n";
  }
  if (engine::EngineOk()) {
    std::cerr << "isamtool: index " << *index << " holds more entries than its count\n";
    code = 1;
  } else if (engine::EngineError() != engine::kErrStepPastEnd) {
    std::cerr << "isamtool: dump of index " << *index << " stopped: " << ErrorText() << "\n";
    code = 1;
  }
  CloseAndStop(&table);
  return code;
}

}  // namespace isamtool
