#include <iostream>

#include "engine/engine.h"
#include "tools/isamtool/commands.h"

namespace isamtool {

int RunStat(const Arguments& args) {
  if (args.size() != 1) {
    std::cerr << "usage: isamtool stat NAME\n";
    return 2;
  }
  if (!StartEngine()) return 1;
  engine::IsamTable* table = nullptr;
  engine::TableOpen(&table, args[0], /*read_only=*/true, false, false, false);
  if (!engine::EngineOk()) {
    std::cerr << "isamtool: cannot open " << args[0] << ": " << ErrorText() << "\n";
    StopEngine();
    return 1;
  }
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
              << index.free_head << "\n";
  }
  engine::TableClose(&table);
  StopEngine();
  return 0;
}

}  // namespace isamtool
