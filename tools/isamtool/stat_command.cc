#include <cstdio>
#include <iostream>
#include <string>

#include "engine/engine.h"
#include "platform/bytes.h"
#include "tools/isamtool/commands.h"

namespace isamtool {
namespace {

// Levels from the root down the leftmost children (a page's leftmost child
// is the 32-bit word at offset 2; 0 in a leaf). A damaged file gives a text
// that says so instead of a number.
std::string TreeDepth(engine::IsamTable& table, int index) {
  const engine::HeaderState& state = table.states[index];
  if (state.root == 0) return "0";
  int32_t page = state.root;
  for (int depth = 1; depth <= engine::kMaxSearchDepth; ++depth) {
    if (page < 1 || page > state.highest)
      return "unknown (page " + std::to_string(page) + " out of range)";
    uint32_t offset = 0;
    uint8_t head[6];
    if (!engine::SlotOffset(table, index, page, &offset) ||
        !engine::ReadAt(table.index_file, offset, head, sizeof head)) {
      engine::ResetStatus();
      return "unknown (page " + std::to_string(page) + " unreadable)";
    }
    page = platform::LoadI32(head + 2);
    if (page == 0) return std::to_string(depth);
  }
  return "unknown (deeper than " + std::to_string(engine::kMaxSearchDepth) + " levels)";
}

std::string Fill(const engine::HeaderState& state) {
  int64_t pages = static_cast<int64_t>(state.highest) - state.free_count;
  if (pages <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * state.key_count / (pages * 62.0));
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
  const engine::HeaderState& data = table->states[0];
  std::cout << "data file " << table->data_file.name << "\n"
            << "  record length " << data.unit_size << "\n"
            << "  highest record " << data.highest << ", free records " << data.free_count
            << ", free head " << data.free_head << ", live records "
            << (static_cast<int64_t>(data.highest) - data.free_count) << "\n"
            << "indexes " << int(table->key_count) << "\n";
  if (table->key_count > 0) {
    std::cout << "index file " << table->index_file.name << "\n"
              << "  row size " << table->row_size << ", rows " << table->row_count << "\n";
  }
  for (int i = 1; i <= table->key_count; ++i) {
    const engine::HeaderState& index = table->states[i];
    std::cout << "index " << i << "\n"
              << "  key length " << int(index.key_length) << ", page size " << index.unit_size
              << ", section offset " << index.section_offset << ", duplicates "
              << (index.duplicates ? "yes" : "no") << "\n"
              << "  entries " << index.key_count << ", root " << index.root << ", highest page "
              << index.highest << ", free pages " << index.free_count << ", free head "
              << index.free_head << "\n"
              << "  depth " << TreeDepth(*table, i) << ", fill " << Fill(index) << "\n";
  }
  CloseAndStop(&table);
  return 0;
}

}  // namespace isamtool
