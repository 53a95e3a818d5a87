#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "common/file_database.h"
#include "common/file_record.h"
#include "common/var_record.h"
#include "engine/engine.h"
#include "tools/isamtool/commands.h"
#include "tools/isamtool/repair.h"

namespace isamtool {
namespace {

constexpr int kReportedProblems = 20;  // per kind; the rest are only counted

// Which live sections are first sections. A section that an old index
// names is one, unless it has a continuation's shape (the byte 1 first,
// named as the next of a live section). Otherwise a live section named as the next of another live
// section is a continuation (the other may be a stale section of a deleted
// record that the free chain no longer reaches, hence the rule before); so
// is one that nothing names but that starts with the byte 1 (its first
// section was never stored).
bool FindFirstSections(engine::IsamTable* table, const RepairLayout& layout,
                       const std::vector<uint8_t>& named, std::vector<int32_t>* firsts,
                       RepairFigures* figures, std::ostream& out) {
  const int32_t highest = layout.data.highest;
  const int32_t l = layout.data.record_length;
  std::vector<uint8_t> next_of(static_cast<std::size_t>(highest) + 1, 0);
  std::vector<uint8_t> leading(static_cast<std::size_t>(highest) + 1, 0);
  std::vector<uint8_t> section(static_cast<std::size_t>(l));
  for (int32_t n = 1; n <= highest; ++n) {
    if (layout.free_records[static_cast<std::size_t>(n)] != 0) continue;
    engine::RecordRead(table, n, section.data(), /*no_refresh=*/true);
    if (!engine::EngineOk()) {
      out << "cannot read record " << n << ": " << ErrorText() << "\n";
      return false;
    }
    leading[static_cast<std::size_t>(n)] = section[0];
    int32_t next = platform::LoadI32(section.data() + l - 4);
    if (next >= 1 && next <= highest && layout.free_records[static_cast<std::size_t>(next)] == 0) {
      next_of[static_cast<std::size_t>(next)] = 1;
    }
  }
  for (int32_t n = 1; n <= highest; ++n) {
    if (layout.free_records[static_cast<std::size_t>(n)] != 0) continue;
    const bool continuation_shape =
        leading[static_cast<std::size_t>(n)] == 1 && next_of[static_cast<std::size_t>(n)] != 0;
    if (named[static_cast<std::size_t>(n)] != 0 && !continuation_shape) {
      firsts->push_back(n);
      continue;
    }
    if (next_of[static_cast<std::size_t>(n)] != 0) continue;
    if (leading[static_cast<std::size_t>(n)] == 1) {
      if (figures->orphan_sections++ < kReportedProblems) {
        out << "record " << n
            << ": a continuation section without its first section; left as it is\n";
      }
      continue;
    }
    firsts->push_back(n);
  }
  return true;
}

// Claims the sections of the chain at `first` for it in `owner` (the first
// section of the record each section belongs to). False, claiming nothing,
// when the chain leaves the table, meets a free section or a continuation
// that no longer starts with the byte 1 (a deletion cut short: some
// sections were freed already, their first bytes are free-chain links,
// though the header on disk may not say so yet) or one another record holds.
bool ClaimChain(engine::IsamTable* table, const RepairLayout& layout, int32_t first,
                std::vector<int32_t>* owner, std::string* reason) {
  const int32_t l = layout.data.record_length;
  std::vector<int32_t> walked;
  std::vector<uint8_t> section(static_cast<std::size_t>(l));
  int32_t n = first;
  while (n != 0) {
    if (n < 1 || n > layout.data.highest) {
      *reason = "its chain leaves the table at " + std::to_string(n);
    } else if (layout.free_records[static_cast<std::size_t>(n)] != 0) {
      *reason = "section " + std::to_string(n) + " is free (a deletion cut short)";
    } else if ((*owner)[static_cast<std::size_t>(n)] != 0) {
      *reason = "section " + std::to_string(n) + " belongs to record " +
                std::to_string((*owner)[static_cast<std::size_t>(n)]);
    }
    if (!reason->empty()) break;
    if (!engine::ReadAt(table->data_file, static_cast<uint32_t>(static_cast<int64_t>(n) * l),
                        section.data(), static_cast<uint32_t>(l))) {
      *reason = "section " + std::to_string(n) + " cannot be read";
      engine::ResetStatus();
      break;
    }
    if (n != first && section[0] != 1) {
      *reason =
          "section " + std::to_string(n) + " is no continuation any more (a deletion cut short)";
      break;
    }
    (*owner)[static_cast<std::size_t>(n)] = first;
    walked.push_back(n);
    n = platform::LoadI32(section.data() + l - 4);
  }
  if (reason->empty()) return true;
  for (int32_t section : walked) (*owner)[static_cast<std::size_t>(section)] = 0;
  return false;
}

}  // namespace

bool ApplyHostShape(RepairLayout* layout, std::ostream& out) {
  common::FileDatabase database;
  common::TableShape shape;
  database.GetFileDescription(&shape);
  if (layout->data.record_length != shape.section_length ||
      layout->data.key_count != shape.key_count) {
    out << "--host: the table has records of " << layout->data.record_length << " bytes and "
        << int{layout->data.key_count} << " indexes, not the file database's "
        << shape.section_length << " and " << shape.key_count << "\n";
    return false;
  }
  int32_t offset = 0;
  for (std::size_t i = 0; i < layout->indexes.size(); ++i) {
    RepairIndex& index = layout->indexes[i];
    const engine::KeyDescription& key = shape.keys[i];
    if (index.header_sound &&
        (index.key.key_length != key.key_length || index.key.duplicates != key.duplicates)) {
      out << "index " << i + 1 << ": the key header does not describe the file database's key; "
          << "the host's definition is used\n";
    }
    index.key = key;
    index.page_size = engine::PageSizeForKey(key.key_length);
    index.section_offset = offset;
    offset += index.page_size;
  }
  layout->row_size = offset;
  return true;
}

bool MarkChainSections(const RepairLayout& layout, const std::vector<uint8_t>& named,
                       std::vector<uint8_t>* live, std::ostream& out) {
  const int32_t highest = layout.data.highest;
  const int32_t l = layout.data.record_length;
  live->assign(static_cast<std::size_t>(highest) + 1, 0);
  engine::ResetStatus();
  engine::FileBlock file;
  file.name = layout.names.data;
  if (!engine::OpenTableFile(file, /*read_only=*/true, false)) {
    out << "cannot open " << layout.names.data << ": " << ErrorText() << "\n";
    return false;
  }
  bool ok = true;
  for (int32_t first = 1; ok && first <= highest && first < static_cast<int32_t>(named.size());
       ++first) {
    if (named[static_cast<std::size_t>(first)] == 0) continue;
    // A section already marked ends the walk: it was followed before, or
    // the chain loops.
    for (int32_t n = first; n >= 1 && n <= highest && (*live)[static_cast<std::size_t>(n)] == 0;) {
      (*live)[static_cast<std::size_t>(n)] = 1;
      uint8_t bytes[4];
      uint32_t position = static_cast<uint32_t>(static_cast<int64_t>(n) * l + (l - 4));
      if (!engine::ReadAt(file, position, bytes, 4)) {
        out << "cannot read record " << n << ": " << ErrorText() << "\n";
        ok = false;
        break;
      }
      n = platform::LoadI32(bytes);
    }
  }
  engine::CloseTableFile(file);
  engine::ResetStatus();
  return ok;
}

bool RebuildHostIndexes(const RepairLayout& layout, const std::vector<uint8_t>& named,
                        bool only_named, RepairFigures* figures, std::ostream& out) {
  engine::IsamTable* table = OpenForRebuild(layout, out);
  if (table == nullptr) return false;
  std::vector<int32_t> firsts;
  bool ok = FindFirstSections(table, layout, named, &firsts, figures, out);
  figures->records = 0;
  int64_t refused = 0;
  // Records that an old index names claim their sections first.
  std::stable_partition(firsts.begin(), firsts.end(),
                        [&](int32_t n) { return named[static_cast<std::size_t>(n)] != 0; });
  std::vector<int32_t> owner(static_cast<std::size_t>(layout.data.highest) + 1, 0);
  for (std::size_t i = 0; ok && i < firsts.size(); ++i) {
    if (only_named && named[static_cast<std::size_t>(firsts[i])] == 0) {
      if (figures->left_out++ < kReportedProblems) {
        out << "record " << firsts[i] << ": no index named it; left out, its sections stay "
            << "allocated\n";
      }
      continue;
    }
    std::string reason;
    if (!ClaimChain(table, layout, firsts[i], &owner, &reason)) {
      if (figures->damaged_records++ < kReportedProblems) {
        out << "record " << firsts[i] << ": " << reason << "; not indexed\n";
      }
      continue;
    }
    common::FileRecord record;
    uint16_t length = static_cast<uint16_t>(record.bytes().size());
    common::ReadVarRecord(table, firsts[i], record.data(), &length);
    if (!engine::EngineOk()) {
      if (figures->damaged_records++ < kReportedProblems) {
        out << "record " << firsts[i] << ": its section chain is damaged (" << ErrorText()
            << "); not indexed\n";
      }
      continue;
    }
    ++figures->records;
    for (int key = 1; key <= common::kFileKeyCount; ++key) {
      engine::KeyInsert(table, key, firsts[i], common::BuildFileKey(record, key));
      if (engine::EngineOk()) {
        ++figures->entries;
      } else if (engine::EngineError() == engine::kErrDuplicateEntry) {
        if (refused++ < kReportedProblems) {
          out << "record " << firsts[i] << ": key " << key
              << " is held by another record already; not indexed by it\n";
        }
      } else {
        out << "record " << firsts[i] << ": cannot insert key " << key << ": " << ErrorText()
            << "\n";
        ok = false;
        break;
      }
    }
  }
  figures->dropped_entries += refused;
  return CloseAfterRebuild(table, out) && ok;
}

}  // namespace isamtool
