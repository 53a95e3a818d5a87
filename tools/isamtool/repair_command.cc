#include <iostream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/table_check.h"
#include "tools/isamtool/commands.h"
#include "tools/isamtool/repair.h"

namespace isamtool {
namespace {

bool Repair(const std::string& name, bool host, std::ostream& out) {
  if (!ClearInUseAndReplay(name, out)) return false;
  RepairLayout layout;
  RepairFigures figures;
  if (!RepairDataFile(name, /*extend_to_file=*/host, &layout, &figures, out)) return false;
  std::vector<std::vector<RepairEntry>> salvaged;
  if (host) {
    if (!ApplyHostShape(&layout, out)) return false;
  } else {
    for (std::size_t i = 0; i < layout.indexes.size(); ++i) {
      if (!layout.indexes[i].header_sound) {
        out << "index " << i + 1 << ": its definition is unknown; nothing was changed in the "
            << "index file\n";
        return false;
      }
      salvaged.push_back(SalvageEntries(layout, static_cast<int>(i + 1), &figures, out));
    }
  }
  if (!ResetIndexFile(layout, out)) return false;
  bool stored = host ? RebuildHostIndexes(layout, &figures, out)
                     : StoreEntries(name, salvaged, &figures, out);
  if (!stored) return false;
  out << "records " << figures.records << ", entries stored " << figures.entries
      << ", entries dropped " << figures.dropped_entries;
  if (host) {
    out << ", orphan sections " << figures.orphan_sections << ", damaged records "
        << figures.damaged_records;
  }
  out << "\n";
  return true;
}

}  // namespace

int RunRepair(const Arguments& args) {
  bool host = false;
  std::string name;
  for (const std::string& arg : args) {
    if (arg == "--host") {
      host = true;
    } else if (name.empty() && !arg.empty() && arg[0] != '-') {
      name = arg;
    } else {
      name.clear();
      break;
    }
  }
  if (name.empty()) {
    std::cerr << "usage: isamtool repair NAME [--host]\n";
    return 2;
  }
  if (!StartEngine()) return 1;
  bool ok = Repair(name, host, std::cout);
  StopEngine();
  if (!ok) {
    std::cout << "repair failed\n";
    return 1;
  }
  // The result must satisfy the checker.
  engine::IsamTable* table = OpenForReading(name, std::cout, "");
  if (table == nullptr) return 1;
  std::vector<std::string> violations = engine::TableCheck(table);
  for (const std::string& violation : violations) std::cout << violation << "\n";
  CloseAndStop(&table);
  std::cout << (violations.empty() ? "repaired\n" : "repair left violations\n");
  return violations.empty() ? 0 : 1;
}

}  // namespace isamtool
