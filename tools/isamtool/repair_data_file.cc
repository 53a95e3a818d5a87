#include <algorithm>
#include <cstring>
#include <iostream>
#include <ostream>

#include "engine/engine.h"
#include "platform/bytes.h"
#include "tools/isamtool/commands.h"
#include "tools/isamtool/repair.h"
#include "tools/isamtool/repair_file.h"

namespace isamtool {
namespace {

bool ReadI32(RepairFile& file, uint32_t position, int32_t* value) {
  uint8_t bytes[4];
  if (!file.ReadAt(position, bytes, 4)) return false;
  *value = platform::LoadI32(bytes);
  return true;
}

bool WriteI32(RepairFile& file, uint32_t position, int32_t value) {
  uint8_t bytes[4];
  platform::StoreI32(bytes, value);
  return file.WriteAt(position, bytes, 4);
}

uint32_t RecordPosition(int32_t number, int32_t length) {
  return static_cast<uint32_t>(static_cast<int64_t>(number) * length);
}

// Walks the free chain from the header's head; a link out of range or one
// that comes back to a record it passed ends the chain at the record before.
bool WalkFreeChain(RepairFile& file, const std::vector<uint8_t>& named, RepairLayout* layout,
                   RepairFigures* figures, std::ostream& out) {
  engine::DataHeaderImage& header = layout->data;
  layout->free_records.assign(static_cast<std::size_t>(header.highest) + 1, 0);
  int32_t previous = 0;
  int32_t count = 0;
  for (int32_t current = header.free_head; current != -1;) {
    const bool in_range = current >= 1 && current <= header.highest;
    const auto at = static_cast<std::size_t>(in_range ? current : 0);
    if (!in_range || layout->free_records[at] != 0 || (at < named.size() && named[at] != 0)) {
      out << "free chain: link " << current << " after record " << previous
          << (in_range && layout->free_records[at] == 0 ? " names a live record"
                                                        : " is out of range or loops")
          << "; the chain ends at record " << previous << "\n";
      figures->free_links_cut = 1;
      if (previous == 0) {
        header.free_head = -1;
      } else if (!WriteI32(file, RecordPosition(previous, header.record_length), -1)) {
        return false;
      }
      break;
    }
    layout->free_records[at] = 1;
    ++count;
    previous = current;
    if (!ReadI32(file, RecordPosition(current, header.record_length), &current)) return false;
  }
  if (count != header.free_count) {
    out << "free chain: " << count << " records, the header said " << header.free_count << "\n";
    figures->free_links_cut = 1;
  }
  header.free_count = count;
  return true;
}

// After a cut, the rest of the old chain still links from record to record
// down to -1. A record that no index names, that belongs to no named chain
// and whose links lead through such records to -1 or into the chain is
// free. Sound for the file database, whose live sections never start with
// a link: a first section starts with the record's zeros, a continuation
// with the byte 1.
bool RecoverChainFragments(RepairFile& file, const std::vector<uint8_t>& known_live,
                           RepairLayout* layout, int32_t* recovered_count, std::ostream& out) {
  engine::DataHeaderImage& header = layout->data;
  std::vector<uint8_t>& free = layout->free_records;
  const auto candidate = [&](int32_t n) {
    return n >= 1 && n <= header.highest && free[static_cast<std::size_t>(n)] == 0 &&
           (static_cast<std::size_t>(n) >= known_live.size() ||
            known_live[static_cast<std::size_t>(n)] == 0);
  };
  // 0 not yet seen, 1 on the current path, 2 not free, 3 free.
  std::vector<uint8_t> state(free.size(), 0);
  std::vector<int32_t> path;
  int32_t recovered = 0;
  for (int32_t start = 1; start <= header.highest; ++start) {
    if (!candidate(start) || state[static_cast<std::size_t>(start)] != 0) continue;
    path.clear();
    uint8_t verdict = 2;
    for (int32_t current = start;;) {
      state[static_cast<std::size_t>(current)] = 1;
      path.push_back(current);
      int32_t link = 0;
      if (!ReadI32(file, RecordPosition(current, header.record_length), &link)) return false;
      if (link == -1) {
        verdict = 3;
        break;
      }
      if (link >= 1 && link <= header.highest) {
        const auto at = static_cast<std::size_t>(link);
        if (free[at] != 0 || state[at] == 3) {
          verdict = 3;
          break;
        }
        if (state[at] == 0 && candidate(link)) {
          current = link;
          continue;
        }
      }
      break;  // out of range, live, on this path (a loop) or known not free
    }
    for (int32_t n : path) state[static_cast<std::size_t>(n)] = verdict;
  }
  // Link every free record again: the walked chain first, then the
  // recovered ones.
  std::vector<int32_t> chain;
  for (int32_t n = header.free_head;
       n != -1 && static_cast<int32_t>(chain.size()) < header.free_count;) {
    chain.push_back(n);
    if (!ReadI32(file, RecordPosition(n, header.record_length), &n)) return false;
  }
  for (int32_t n = 1; n <= header.highest; ++n) {
    if (state[static_cast<std::size_t>(n)] == 3) {
      free[static_cast<std::size_t>(n)] = 1;
      chain.push_back(n);
      ++recovered;
    }
  }
  *recovered_count = recovered;
  if (recovered == 0) return true;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    int32_t next = i + 1 < chain.size() ? chain[i + 1] : -1;
    if (!WriteI32(file, RecordPosition(chain[i], header.record_length), next)) return false;
  }
  header.free_head = chain.front();
  header.free_count = static_cast<int32_t>(chain.size());
  out << "free chain: " << recovered << " records of the rest of the chain recovered\n";
  return true;
}

bool ReadIndexDefinitions(RepairLayout* layout, std::ostream& out) {
  layout->indexes.assign(layout->data.key_count, RepairIndex{});
  if (layout->data.key_count == 0) return true;
  RepairFile file(layout->names.index);
  if (!file.Open(/*read_only=*/true)) {
    out << "index file " << layout->names.index << ": cannot open it (" << ErrorText() << ")\n";
    engine::ClearStatus();
    return true;  // every key header counts as damaged
  }
  uint32_t size = 0;
  if (!file.Size(&size)) return false;
  layout->index_file_size = size;
  int32_t offset = 0;
  for (std::size_t i = 0; i < layout->indexes.size(); ++i) {
    RepairIndex& index = layout->indexes[i];
    index.section_offset = offset;
    uint8_t bytes[engine::kKeyHeaderSize] = {};
    bool read = static_cast<uint64_t>(offset) + engine::kKeyHeaderSize <= size &&
                file.ReadAt(static_cast<uint32_t>(offset), bytes, engine::kKeyHeaderSize);
    engine::ClearStatus();
    const engine::KeyHeaderImage header = engine::DecodeKeyHeader(bytes);
    int k = 0;
    if (!read || engine::KeyLengthOfPageSize(header.page_size, &k) != engine::kErrNone) {
      out << "index " << i + 1 << ": the key header is damaged (page size " << header.page_size
          << ")\n";
      break;  // the offsets of the later indexes are unknown too
    }
    index.header_sound = true;
    index.page_size = header.page_size;
    index.key.key_length = static_cast<uint8_t>(k);
    index.key.duplicates = header.duplicates ? 1 : 0;
    index.old_root = header.root;
    index.old_highest = header.highest;
    index.old_entries = header.entries;
    offset += header.page_size;
  }
  layout->row_size = offset;
  file.Close();
  engine::ClearStatus();
  return true;
}

}  // namespace

bool ClearInUseAndReplay(const std::string& name, std::ostream& out) {
  engine::TableFileNames names;
  if (!engine::BuildTableFileNames(name, &names)) {
    out << "the table name " << name << " is too long\n";
    return false;
  }
  RepairFile file(names.data);
  if (!file.Open(/*read_only=*/false)) {
    std::cerr << "isamtool: cannot open " << names.data << ": " << ErrorText() << "\n";
    return false;
  }
  uint8_t flag = 0;
  bool ok = file.ReadAt(engine::kInUseFlagOffset, &flag, 1);
  if (ok && flag != 0) {
    out << "InUseFlag was set: the table was not closed after its last change\n";
    flag = 0;
    ok = file.WriteAt(engine::kInUseFlagOffset, &flag, 1);
  }
  file.Close();
  if (!ok) {
    std::cerr << "isamtool: cannot clear InUseFlag of " << names.data << ": " << ErrorText()
              << "\n";
    return false;
  }
  // A single-user open replays a journal the dialog file holds and removes
  // the dialog file; a damaged index does not stop the repair here.
  engine::ClearStatus();
  engine::IsamTable* table = nullptr;
  engine::TableOpen(&table, name, false, false, false, false);
  if (engine::EngineOk()) {
    engine::TableClose(&table);
  } else {
    out << "open before the repair: " << ErrorText() << " (going on)\n";
  }
  engine::ClearStatus();
  return true;
}

bool ReadDataFile(const std::string& name, bool extend_to_file, RepairLayout* layout,
                  std::ostream& out) {
  engine::ClearStatus();
  layout->table_name = name;
  if (!engine::BuildTableFileNames(name, &layout->names)) return false;
  RepairFile file(layout->names.data);
  if (!file.Open(/*read_only=*/true)) {
    std::cerr << "isamtool: cannot open " << layout->names.data << ": " << ErrorText() << "\n";
    return false;
  }
  engine::DataHeaderImage& header = layout->data;
  uint32_t size = 0;
  bool ok = file.ReadDataHeader(&header) && file.Size(&size);
  file.Close();
  if (!ok) {
    out << "the data header of " << layout->names.data << " is damaged: " << ErrorText()
        << "; the record length is unknown\n";
    return false;
  }
  // Records the file holds completely, whatever the header says.
  int32_t in_file = static_cast<int32_t>(size / static_cast<uint32_t>(header.record_length)) - 1;
  in_file = std::max(in_file, 0);
  if (header.highest < 0 || header.highest > in_file) {
    out << "data header: highest record " << header.highest << ", the file holds " << in_file
        << "\n";
    header.highest = in_file;
  } else if (extend_to_file && header.highest < in_file) {
    out << "data header: highest record " << header.highest << ", the file holds " << in_file
        << " (records written after the header was last saved)\n";
    header.highest = in_file;
  }
  engine::ClearStatus();
  return ReadIndexDefinitions(layout, out);
}

bool RepairFreeChain(const std::vector<uint8_t>& named, const std::vector<uint8_t>& known_live,
                     bool recover_fragments, RepairLayout* layout, RepairFigures* figures,
                     std::ostream& out) {
  engine::ClearStatus();
  RepairFile file(layout->names.data);
  if (!file.Open(/*read_only=*/false)) {
    std::cerr << "isamtool: cannot open " << layout->names.data << ": " << ErrorText() << "\n";
    return false;
  }
  engine::DataHeaderImage& header = layout->data;
  bool ok = WalkFreeChain(file, named, layout, figures, out);
  // Records freed after the header was last saved link into the chain
  // too, so the search runs whether or not the walk was cut.
  int32_t recovered = 0;
  if (ok && recover_fragments)
    ok = RecoverChainFragments(file, known_live, layout, &recovered, out);
  figures->free_chain_trusted = figures->free_links_cut == 0 && recovered == 0;
  if (ok) {
    header.in_use = 0;
    uint8_t bytes[engine::kDataHeaderSize];
    engine::EncodeDataHeader(header, bytes);
    ok = file.WriteAt(0, bytes, engine::kDataHeaderSize);
  }
  if (!ok)
    std::cerr << "isamtool: cannot repair " << layout->names.data << ": " << ErrorText() << "\n";
  file.Close();
  figures->records = header.highest - header.free_count;
  return ok;
}

bool ResetIndexFile(const RepairLayout& layout) {
  if (layout.indexes.empty()) return true;
  RepairFile file(layout.names.index);
  bool ok = file.Create() && file.WriteZeros(0, static_cast<uint32_t>(layout.row_size));
  for (const RepairIndex& index : layout.indexes) {
    if (!ok) break;
    engine::KeyHeaderImage header;  // an empty index, no free pages
    header.page_size = index.page_size;
    header.duplicates = index.key.duplicates != 0;
    uint8_t bytes[engine::kKeyHeaderSize];
    engine::EncodeKeyHeader(header, bytes);
    ok = file.WriteAt(static_cast<uint32_t>(index.section_offset), bytes, engine::kKeyHeaderSize);
  }
  if (!ok)
    std::cerr << "isamtool: cannot write " << layout.names.index << ": " << ErrorText() << "\n";
  file.Close();
  return ok;
}

}  // namespace isamtool
