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
  if (!ReadDataFile(name, /*extend_to_file=*/host, &layout, out)) return false;
  if (host) {
    if (!ApplyHostShape(&layout, out)) return false;
  } else {
    for (std::size_t i = 0; i < layout.indexes.size(); ++i) {
      if (!layout.indexes[i].header_sound) {
        out << "index " << i + 1 << ": its definition is unknown; nothing was changed in the "
            << "index file\n";
        return false;
      }
    }
  }
  // The old trees: what they name is live, whether or not they are intact.
  std::vector<std::vector<RepairEntry>> salvaged;
  std::vector<uint8_t> named(static_cast<std::size_t>(layout.data.highest) + 1, 0);
  bool all_intact = true;
  for (std::size_t i = 0; i < layout.indexes.size(); ++i) {
    bool intact = false;
    salvaged.push_back(SalvageEntries(layout, static_cast<int>(i + 1), &intact, out));
    all_intact = all_intact && intact;
    for (const RepairEntry& entry : salvaged.back()) {
      named[static_cast<std::size_t>(entry.record)] = 1;
    }
  }
  if (host) {
    // The four trees of the file database hold one entry per record each.
    for (const auto& entries : salvaged) {
      all_intact = all_intact && entries.size() == salvaged.front().size();
    }
    out << (all_intact ? "the old indexes are intact: they decide which records are live\n"
                       : "the old indexes are damaged: every live record is indexed\n");
  }
  std::vector<uint8_t> known_live = named;
  if (host && !MarkChainSections(layout, named, &known_live, out)) return false;
  if (!RepairFreeChain(named, known_live, host, &layout, &figures, out)) return false;
  if (!ResetIndexFile(layout, out)) return false;
  bool stored = host ? RebuildHostIndexes(layout, named, all_intact, &figures, out)
                     : StoreEntries(layout, salvaged, &figures, out);
  if (!stored) return false;
  out << "records " << figures.records << ", entries stored " << figures.entries
      << ", entries dropped " << figures.dropped_entries;
  if (host) {
    out << ", orphan sections " << figures.orphan_sections << ", damaged records "
        << figures.damaged_records << ", left out " << figures.left_out;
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
