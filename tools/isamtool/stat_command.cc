/*
 * Prints the stored state of one table: the record counts of its data file, then the counters,
 * depth and fill of each index. RunStat takes the shape from the engine once and prints from that
 * local object, so the figures all come from one call. Only the depth needs the index file itself,
 * which is opened a second time, read-only, through the current Env and handed to TreeDepth.
 * Trouble with that second handle spoils the depth text alone; the command still succeeds.
 */
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "platform/bytes.h"
#include "platform/env.h"
#include "tools/isamtool/commands.h"

namespace isamtool {
namespace {

// Levels from the root down the leftmost children (a page's leftmost child
// is the 32-bit word at offset 2; 0 in a leaf), read from the index file
// itself. A damaged file gives a text that says so instead of a number.
std::string TreeDepth(const engine::TableShape& table, platform::File* file, int index) {
  // Indexes are numbered from 1 here, as in RunStat's loop.
  const engine::IndexShape& state = table.index[index];
  if (state.root == 0) return "0";
  int32_t page = state.root;
  // The bound also ends the walk when damaged child links form a loop.
  for (int depth = 1; depth <= engine::kMaxSearchDepth; ++depth) {
    if (page < 1 || page > state.highest)
      return "unknown (page " + std::to_string(page) + " out of range)";
    // Widened to 64 bits before multiplying, so that the check below sees an offset past 32 bits
    // instead of a wrapped one. Page 3 with rows of 512 bytes and a section offset of 1024 lies at
    // 2560.
    const int64_t offset = static_cast<int64_t>(page) * table.row_size + state.section_offset;
    uint8_t head[6];
    std::size_t done = 0;
    if (file == nullptr || offset > 0xFFFFFFFFll ||
        file->ReadAt(static_cast<uint64_t>(offset), head, sizeof head, &done) != platform::kDosOk ||
        done != sizeof head) {
      return "unknown (page " + std::to_string(page) + " unreadable)";
    }
    page = platform::LoadI32(head + 2);
    // The page just read was a leaf, so a root that is itself a leaf gives 1.
    if (page == 0) return std::to_string(depth);
  }
  return "unknown (deeper than " + std::to_string(engine::kMaxSearchDepth) + " levels)";
}

// Entries as a share of 62 for each page in use: 310 entries, highest page 12 and 2 free pages
// give 310 / 620, "50.0%". With no page in use the answer is "-", which also avoids dividing by
// zero.
std::string Fill(const engine::IndexShape& state) {
  int64_t pages = static_cast<int64_t>(state.highest) - state.free_count;
  if (pages <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * state.entries / (pages * 62.0));
  return text;
}

}  // namespace

int RunStat(const Arguments& args) {
  if (args.size() != 1) {
    std::cerr << "usage: isamtool stat NAME\n";
    return 2;
  }
  engine::IsamTable* table = OpenForReading(args[0]);
  if (table == nullptr) return 1;
  engine::TableShape shape;
  engine::GetTableShape(table, &shape);
  const engine::RecordFigures& data = shape.records;
  std::cout << "data file " << shape.data_name << "\n"
            << "  record length " << data.record_length << "\n"
            << "  highest record " << data.highest << ", free records " << data.free_count
            << ", free head " << data.free_head << ", live records "
            << (static_cast<int64_t>(data.highest) - data.free_count) << "\n"
            << "indexes " << shape.key_count << "\n";
  std::unique_ptr<platform::File> index_file;
  if (shape.key_count > 0) {
    std::cout << "index file " << shape.index_name << "\n"
              << "  row size " << shape.row_size << ", rows " << shape.row_count << "\n";
    if (platform::CurrentEnv()->OpenFile(shape.index_name, platform::OpenAccess::kReadOnly,
                                         &index_file) != platform::kDosOk) {
      // TreeDepth takes a null file as unreadable, so the other figures are still printed.
      index_file.reset();
    }
  }
  for (int i = 1; i <= shape.key_count; ++i) {
    const engine::IndexShape& index = shape.index[i];
    std::cout << "index " << i << "\n"
              << "  key length " << index.key_length << ", page size " << index.page_size
              << ", section offset " << index.section_offset << ", duplicates "
              << (index.duplicates ? "yes" : "no") << "\n"
              << "  entries " << index.entries << ", root " << index.root << ", highest page "
              << index.highest << ", free pages " << index.free_count << ", free head "
              << index.free_head << "\n"
              << "  depth " << TreeDepth(shape, index_file.get(), i) << ", fill " << Fill(index)
              << "\n";
  }
  index_file.reset();
  CloseAndStop(&table);
  return 0;
}

}  // namespace isamtool
