#include <iostream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/table_check.h"
#include "tools/isamtool/commands.h"

namespace isamtool {

int RunCheck(const Arguments& args) {
  if (args.size() != 1) {
    std::cerr << "usage: isamtool check NAME\n";
    return 2;
  }
  if (!StartEngine()) return 1;
  engine::IsamTable* table = nullptr;
  engine::TableOpen(&table, args[0], /*read_only=*/true, false, false, false);
  if (!engine::EngineOk()) {
    std::cout << "cannot open " << args[0] << ": " << ErrorText() << "\n";
    StopEngine();
    return 1;
  }
  std::vector<std::string> violations = engine::TableCheck(table);
  for (const std::string& violation : violations) std::cout << violation << "\n";
  if (violations.empty()) std::cout << "ok\n";
  engine::TableClose(&table);
  StopEngine();
  return violations.empty() ? 0 : 1;
}

}  // namespace isamtool
