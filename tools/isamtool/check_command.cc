/*
 * Runs the engine's table check on one named table and prints its violations, or "ok" when there
 * are none. With --host anywhere among the arguments, the whole list goes to RunHostCheck before
 * the argument count is tested.
 */
#include <iostream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/table_check.h"
#include "tools/isamtool/commands.h"

namespace isamtool {

int RunCheck(const Arguments& args) {
  for (const std::string& arg : args) {
    if (arg == "--host") return RunHostCheck(args);
  }
  if (args.size() != 1) {
    std::cerr << "usage: isamtool check NAME\n";
    return 2;
  }
  engine::IsamTable* table = OpenForReading(args[0]);
  if (table == nullptr) return 1;
  std::vector<std::string> violations = engine::TableCheck(table);
  for (const std::string& violation : violations) std::cout << violation << "\n";
  if (violations.empty()) std::cout << "ok\n";
  CloseAndStop(&table);
  return violations.empty() ? 0 : 1;
}

}  // namespace isamtool
