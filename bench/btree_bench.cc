// Index speed with the programs' 8 page buffers: inserting keys of length 15
// in random order into an empty index (including the write-back at close),
// exact lookups of random keys, and a full step-through, at 100,000 and
// 1,000,000 entries.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "engine/engine.h"

namespace {

// Returns a reference so that main can set the path, which it must do before TableName is first
// called.
std::filesystem::path& ScratchDir() {
  static std::filesystem::path dir;
  return dir;
}

// Entry i of n in a scattered order, as a 15-character key.
std::string KeyOf(int64_t i) {
  char text[32];
  // The modulus 1000003 is prime, so different i below it give different keys and a table of
  // 1,000,000 entries has no duplicates. For i = 200, 1583800 % 1000003 gives 583797, padded with
  // zeros to the key length of 15.
  std::snprintf(text, sizeof text, "%015lld", static_cast<long long>(i * 7919 % 1000003));
  return text;
}
// 48271 shares no factor with 100,000 or 1,000,000, so i from 0 to n - 1 reaches each value below
// n exactly once. With n = 100,000, i = 3 gives 44813.
int64_t Scattered(int64_t i, int64_t n) { return (i * 48271) % n; }

std::string TableName(int64_t n) {
  char base[32];
  std::snprintf(base, sizeof base, "B%lld", static_cast<long long>(n));
  return (ScratchDir() / base).string();
}

bool BuildTable(int64_t n) {
  const std::string name = TableName(n);
  const engine::KeyDescription key{15, 0};
  engine::TableCreate(name, 32, 1, {&key, 1});
  if (!engine::EngineOk()) return false;
  engine::IsamTable* table = nullptr;
  engine::TableOpen(&table, name, false, false, false, false);
  if (!engine::EngineOk()) return false;
  for (int64_t i = 0; i < n; ++i) {
    // Record numbers run from 1 in insertion order, while the keys arrive scattered.
    engine::KeyInsert(table, 1, static_cast<int32_t>(i + 1), KeyOf(Scattered(i, n)));
    if (!engine::EngineOk()) return false;
  }
  engine::TableClose(&table);
  return engine::EngineOk();
}

// A table of n entries, built once and then shared by the read benchmarks.
engine::IsamTable* SharedTable(int64_t n) {
  static std::map<int64_t, engine::IsamTable*> tables;
  auto it = tables.find(n);
  if (it != tables.end()) return it->second;
  engine::IsamTable* table = nullptr;
  if (BuildTable(n)) engine::TableOpen(&table, TableName(n), true, false, false, false);
  // A failed build is stored as null too, so later calls for this n return at once instead of
  // building again.
  tables[n] = table;
  return table;
}

void BM_KeyInsert(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    if (!BuildTable(n)) state.SkipWithError("insert failed");
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_KeyLookup(benchmark::State& state) {
  const int64_t n = state.range(0);
  // Fetched before the timed loop, so building the table does not count as lookup time.
  engine::IsamTable* table = SharedTable(n);
  if (table == nullptr) {
    state.SkipWithError("table not built");
    return;
  }
  int64_t i = 0;
  for (auto _ : state) {
    int32_t record = 0;
    // 31 shares no factor with n either, so n successive lookups ask for each key once, in an
    // order other than that of insertion.
    engine::KeyLookup(table, 1, &record, KeyOf(Scattered(i * 31 % n, n)));
    if (!engine::EngineOk()) state.SkipWithError("lookup failed");
    benchmark::DoNotOptimize(record);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_KeyStepThrough(benchmark::State& state) {
  const int64_t n = state.range(0);
  engine::IsamTable* table = SharedTable(n);
  if (table == nullptr) {
    state.SkipWithError("table not built");
    return;
  }
  for (auto _ : state) {
    engine::KeyRewind(table, 1);
    int32_t record = 0;
    engine::KeyText key;
    int64_t count = 0;
    for (;;) {
      engine::KeyStepForward(table, 1, &record, &key);
      // Any engine error ends the walk, the end of the index included; the count below tells a
      // full walk from one that stopped early.
      if (!engine::EngineOk()) break;
      ++count;
    }
    if (count != n) state.SkipWithError("walk lost entries");
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// One iteration already inserts n keys, so the number of iterations is fixed at 1.
BENCHMARK(BM_KeyInsert)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyLookup)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyStepThrough)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char base[48];
  std::snprintf(base, sizeof base, "btree_bench.%u", std::random_device{}());
  ScratchDir() = std::filesystem::temp_directory_path() / base;
  std::filesystem::create_directories(ScratchDir());
  if (engine::EngineStart(0, engine::kMinimumBuffersOnly, 0) == 0) {
    std::fprintf(stderr, "engine start failed: %u\n", engine::EngineError());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  engine::EngineStop();
  std::filesystem::remove_all(ScratchDir());
  return 0;
}
