/*
 * Carries out the repair command: the arguments become a RepairRequest, the table is rebuilt, and
 * the result is opened again and checked. The rebuild reads the old index trees into memory, mends
 * the free chain with their help and then writes the index file anew. A plain table gets its
 * salvaged entries back, while the host's file database has its keys built from the records. One
 * RepairFigures passes through the steps, and what they leave in it helps to decide the exit code.
 */
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/host/keyword_index_words.h"
#include "common/text/upcase.h"
#include "engine/engine.h"
#include "engine/table_check.h"
#include "tools/isamtool/commands.h"
#include "tools/isamtool/host_check.h"
#include "tools/isamtool/progress.h"
#include "tools/isamtool/repair.h"

namespace isamtool {
namespace {

struct RepairRequest {
  std::string name;
  bool host = false;
  HostRepairOptions options;
};

// The outcome of the rebuild: done (the check decides), refused before
// anything was changed, or failed.
enum class Rebuilt { kDone, kRefused, kFailed };

// The order of the steps matters: the in-use flag and journal come first, the old trees are read
// before the index file is emptied, and the free chain is mended before RepairHostRecords uses it
// to judge records.
Rebuilt Repair(const RepairRequest& request, RepairFigures* figures, Progress* progress,
               std::ostream& out) {
  const std::string& name = request.name;
  const bool host = request.host;
  RepairLayout layout;
  if (!host) {
    // The file database needs --host: only the host layer can build its
    // keys and its keyword index. Nothing is changed before this test.
    if (!ReadDataFile(name, false, &layout, out)) return Rebuilt::kFailed;
    if (HasHostShape(layout)) {
      out << name << " is the host's file database: repair it with --host (isamtool repair " << name
          << " --host); nothing was changed\n";
      return Rebuilt::kRefused;
    }
    // ResetIndexFile lays out the new index file from the page sizes in these headers, so one
    // unknown definition ends the plain repair while the old file is still there.
    for (std::size_t i = 0; i < layout.indexes.size(); ++i) {
      if (!layout.indexes[i].header_sound) {
        out << "index " << i + 1 << ": its definition is unknown; nothing was changed in the "
            << "index file\n";
        return Rebuilt::kFailed;
      }
    }
    // The replay that follows can change the table's files, so what was read for the tests above
    // is thrown away and read again.
    layout = RepairLayout{};
  }
  if (!ClearInUseAndReplay(name, out)) return Rebuilt::kFailed;
  // With --host the highest record is raised to what the file holds: if the header says 7 and the
  // file has room for 9, records 8 and 9 are looked at too. A plain table stays at 7.
  if (!ReadDataFile(name, /*extend_to_file=*/host, &layout, out)) return Rebuilt::kFailed;
  if (host && !ApplyHostShape(&layout, out)) return Rebuilt::kFailed;
  // The old trees: what they name is live, whether or not they are intact.
  std::vector<std::vector<RepairEntry>> salvaged;
  // Indexed by record number, with slot 0 unused. The loop below indexes it unchecked, so the
  // entries must carry numbers no higher than `highest`.
  std::vector<uint8_t> named(static_cast<std::size_t>(layout.data.highest) + 1, 0);
  bool all_intact = true;
  std::vector<uint8_t> intact_index;
  for (std::size_t i = 0; i < layout.indexes.size(); ++i) {
    progress->Start("reading the old index " + std::to_string(i + 1), 0);
    bool intact = false;
    salvaged.push_back(SalvageEntries(layout, static_cast<int>(i + 1), &intact, out));
    all_intact = all_intact && intact;
    intact_index.push_back(intact ? 1 : 0);
    for (const RepairEntry& entry : salvaged.back()) {
      named[static_cast<std::size_t>(entry.record)] = 1;
    }
  }
  if (host) {
    // The four trees of the file database hold one entry per record each.
    for (const auto& entries : salvaged) {
      // Trees that could each be read whole still count as damaged when their sizes differ: 10,
      // 10, 9 and 10 entries make `all_intact` false.
      all_intact = all_intact && entries.size() == salvaged.front().size();
    }
    out << (all_intact ? "the old indexes are intact: they decide which records are live\n"
                       : "the old indexes are damaged: the records and the free chain decide\n");
  }
  std::vector<uint8_t> known_live = named;
  // Index entries name just a record's first section. Its continuations must be marked as well, or
  // the search for lost pieces of the free chain could take them for free.
  if (host && !MarkChainSections(layout, named, &known_live)) return Rebuilt::kFailed;
  if (!RepairFreeChain(named, known_live, host, &layout, figures, out)) return Rebuilt::kFailed;
  if (host) {
    if (!figures->free_chain_trusted) out << "the free chain cannot be trusted\n";
    return RepairHostRecords(&layout, salvaged, named, all_intact, request.options, figures,
                             progress, out)
               ? Rebuilt::kDone
               : Rebuilt::kFailed;
  }
  // From here on the old trees exist only in `salvaged`, because the index file is created empty.
  if (!ResetIndexFile(layout)) return Rebuilt::kFailed;
  progress->Start("storing the entries again", 0);
  if (!StoreEntries(layout, salvaged, figures, out)) return Rebuilt::kFailed;
  for (std::size_t i = 0; i < intact_index.size(); ++i) {
    if (intact_index[i] == 0) figures->lossy_indexes.push_back(static_cast<int>(i + 1));
  }
  out << "records " << figures->records << ", entries stored " << figures->entries
      << ", entries dropped " << figures->dropped_entries << "\n";
  return Rebuilt::kDone;
}

// The checker over the repaired table; answers the number of violations.
int CheckRepaired(const RepairRequest& request, Progress* progress) {
  if (request.host) {
    common::InitUpcaseTable();
    common::InitKeywordCharSets();
  }
  engine::IsamTable* table = OpenForReading(request.name);
  // A table that cannot be opened counts as one violation, so the caller ends with a failure.
  if (table == nullptr) return 1;
  int violations = 0;
  if (request.host) {
    violations =
        CheckHostTable(table, request.name, request.options.file_db_options, std::cout, progress);
  } else {
    std::vector<std::string> found = engine::TableCheck(table);
    for (const std::string& violation : found) std::cout << violation << "\n";
    violations = static_cast<int>(found.size());
  }
  CloseAndStop(&table);
  return violations;
}

}  // namespace

// Answers 0 for a repaired table, 1 for a failed or incomplete repair and 2 for wrong usage or a
// refused table.
int RunRepair(const Arguments& args) {
  RepairRequest request;
  std::optional<bool> long_words;
  bool usage = false;
  // A second name, an unknown option, or --salvage as the last argument falls through to the usage
  // error.
  for (std::size_t i = 0; i < args.size() && !usage; ++i) {
    const std::string& arg = args[i];
    if (arg == "--host") {
      request.host = true;
    } else if (arg == "--salvage" && i + 1 < args.size()) {
      request.options.salvage_path = args[++i];
    } else if (arg == "--long-words" || arg == "--no-long-words") {
      long_words = arg == "--long-words";
    } else if (request.name.empty() && !arg.empty() && arg[0] != '-') {
      request.name = arg;
    } else {
      usage = true;
    }
  }
  // `long_words` is tested for being given, not for its value, so --no-long-words without --host
  // is a usage error too.
  if (!request.host && (!request.options.salvage_path.empty() || long_words)) usage = true;
  if (usage || request.name.empty()) {
    std::cerr << "usage: isamtool repair NAME [--host [--salvage FILE] [--long-words | "
                 "--no-long-words]]\n";
    return 2;
  }
  if (request.host) {
    common::InitUpcaseTable();
    common::InitKeywordCharSets();
    request.options.file_db_options = HostFileDbOptions(request.name, long_words, std::cout);
  }
  Progress progress;
  if (!StartEngine()) return 1;
  RepairFigures figures;
  Rebuilt rebuilt = Repair(request, &figures, &progress, std::cout);
  progress.Finish();
  StopEngine();
  if (rebuilt == Rebuilt::kRefused) return 2;
  if (rebuilt == Rebuilt::kFailed) {
    std::cout << "repair failed\n";
    return 1;
  }
  for (int index : figures.lossy_indexes) {
    std::cout << "index " << index
              << " lost entries: its old tree could not be read whole, and its keys cannot be "
                 "built from the records\n";
  }
  // The result must satisfy the checker.
  const int violations = CheckRepaired(request, &progress);
  progress.Finish();
  if (violations != 0) {
    std::cout << "repair left violations\n";
    return 1;
  }
  // The checker can find a table consistent although entries are missing from it, so a lossy index
  // still makes the exit code 1.
  if (!figures.lossy_indexes.empty()) {
    std::cout << "repair incomplete: entries were lost\n";
    return 1;
  }
  std::cout << "repaired\n";
  return 0;
}

}  // namespace isamtool
