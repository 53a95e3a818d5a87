// Reads the section chains of a file database from arbitrary data file bytes
// (the index file is a fresh one of the file database's shape), takes each
// record apart as the programs do, then rewrites, deletes and adds chains
// and checks the table. Nothing may crash, read outside a buffer, leak or
// loop.
//
// Input: the data file bytes; the first byte also picks the capacity of the
// read buffer (a full record or a short one).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/host/file_database.h"
#include "common/host/file_record.h"
#include "common/host/var_record.h"
#include "common/text/upcase.h"
#include "engine/engine.h"
#include "tests/support/memory_env.h"

namespace {

testing_support::MemoryEnv* g_env = nullptr;
std::vector<uint8_t> g_index_bytes;
std::vector<uint8_t> g_dialog_bytes;

void TakeApart(const uint8_t* bytes, uint16_t length) {
  common::FileRecord record = common::FileRecord::FromBytes({bytes, length});
  volatile std::size_t sink = record.RecordLength() + record.LongText().size();
  for (int key = 1; key <= 4; ++key) sink = sink + common::BuildFileKey(record, key).size();
  for (int i = 0; i < common::kKeywordCount; ++i) sink = sink + record.Keyword(i).size();
  sink = sink + record.Path().size() + record.Name().size() + record.Text().size();
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_env = new testing_support::MemoryEnv();
  platform::SetCurrentEnv(g_env);
  common::InitUpcaseTable();
  engine::StationNumber = 0;
  if (engine::EngineStart(0, engine::kMinimumBuffersOnly, 0) == 0) std::abort();
  const engine::KeyDescription keys[] = {{15, 0}, {15, 0}, {11, 1}, {30, 1}};
  engine::TableCreate("T", common::kFileSectionLength, 4, keys);
  if (!engine::EngineOk()) std::abort();
  engine::EngineStop();
  g_index_bytes = g_env->Bytes("T.IX");
  g_dialog_bytes = g_env->Bytes("T.DIA");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  g_env->Put("T.DAT", std::vector<uint8_t>(data, data + size));
  g_env->Put("T.IX", g_index_bytes);
  g_env->Put("T.DIA", g_dialog_bytes);
  const uint16_t capacity = size > 0 && (data[0] & 1) ? 400 : common::kFileRecordMaxLength;

  if (engine::EngineStart(0, engine::kMinimumBuffersOnly, 0) == 0) std::abort();
  engine::IsamTable* table = nullptr;
  engine::TableOpen(&table, "T", false, false, false, false);
  if (engine::EngineOk() && table != nullptr) {
    std::vector<uint8_t> buffer(capacity);
    std::vector<int32_t> sound;
    engine::RecordFigures figures;
    if (!engine::GetRecordFigures(table, &figures)) std::abort();
    const int32_t highest = figures.highest;
    const int64_t last = std::min<int64_t>(static_cast<int64_t>(highest) + 1, 64);
    for (int32_t reference = 0; reference <= last; ++reference) {
      uint16_t length = capacity;
      common::ReadVarRecord(table, reference, buffer.data(), &length);
      if (length > capacity) std::abort();
      if (engine::EngineOk()) {
        TakeApart(buffer.data(), length);
        sound.push_back(reference);
      }
    }
    std::vector<uint8_t> longer(common::kFileRecordMaxLength, 0x41);
    if (!sound.empty()) {
      common::UpdateVarRecord(table, sound.front(), longer.data(), 1200);
      common::UpdateVarRecord(table, sound.front(), longer.data(), 100);
      common::DeleteVarRecord(table, sound.back());
    }
    common::DeleteVarRecord(table, highest);
    int32_t added = 0;
    common::AddVarRecord(table, &added, longer.data(), 700);
    if (engine::EngineOk()) {
      uint16_t length = capacity;
      common::ReadVarRecord(table, added, buffer.data(), &length);
      // A chain the engine stored and reads back whole holds what was stored.
      if (engine::EngineOk() && capacity >= 700 &&
          (length != 700 || !std::equal(buffer.begin(), buffer.begin() + 700, longer.begin()))) {
        std::abort();
      }
    }
    engine::TableCheck(table);
    engine::TableClose(&table);
  }
  engine::EngineStop();
  if (engine::EngineStarted()) {
    engine::TableCloseAll();
    engine::EngineStop();
    if (engine::EngineStarted()) std::abort();
  }
  return 0;
}
