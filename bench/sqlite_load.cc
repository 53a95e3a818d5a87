// Loads the host's file database into an SQLite database of the same shape
// (sqlite_db.h), so that the benchmark can run SQLite's equivalent of each
// program on the same records.
//
//   bench_sqlite_load OUT.sqlite
//
// The host is found as the programs find it (WCHOME, DOSDRIVE_X, ...). The
// records are read through the project's own file database, walking index 1;
// each row keeps the record's reference as its rowid.
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/sqlite_db.h"
#include "common/frame/area_record.h"
#include "common/frame/host_config.h"
#include "common/frame/host_wiring.h"
#include "common/frame/startup.h"
#include "common/host/file_database_walk.h"

namespace {

std::string_view View(const auto& text) { return text.view(); }

void LoadAreas(bench::Database& db) {
  bench::Statement insert(db, "INSERT INTO areas(number, name, path) VALUES(?, ?, ?)");
  const uint16_t count = common::TheHostConfig().FileAreaCount();
  for (uint16_t area = 1; area <= count && area != 0; ++area) {
    common::AreaRecord record;
    if (!common::LookupArea(area, &record)) continue;
    insert.Bind(1, area).Bind(2, View(record.Name())).Bind(3, View(record.Path()));
    insert.Step();
    insert.Reset();
  }
}

int64_t LoadFiles(bench::Database& db, common::FileDatabaseWalk& walk) {
  bench::Statement insert(db,
                          "INSERT INTO files(ref, area, name, size, downloads, date, time,"
                          " sort_text, sort_number, path, record)"
                          " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  common::FileRecord record;
  uint32_t reference = 0;
  int64_t rows = 0;
  walk.RewindIndex();
  while (walk.NextEntry(&reference)) {
    walk.ReadRecord(reference, &record);
    insert.Bind(1, reference)
        .Bind(2, record.Area())
        .Bind(3, View(record.Name()))
        .Bind(4, record.Size())
        .Bind(5, record.Downloads())
        .Bind(6, record.Date())
        .Bind(7, record.Time())
        .Bind(8, View(record.SortText()))
        .Bind(9, record.SortNumber())
        .Bind(10, View(record.Path()))
        .BindBlob(11, record.data(), record.RecordLength());
    insert.Step();
    insert.Reset();
    ++rows;
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) bench::Die("usage", "bench_sqlite_load OUT.sqlite");
  const std::string out = argv[1];
  common::InitializeSharedServices();
  if (!common::StartHost()) bench::Die("cannot start the host");
  common::FileDatabaseWalk walk(common::SettingsFromHostConfig);
  if (!walk.Open()) bench::Die("Unable to initialize File Database.");

  std::filesystem::remove(out);
  int64_t rows = 0;
  {
    bench::Database db(out);
    db.Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144;");
    db.Exec(bench::kSchema);
    db.Exec("BEGIN");
    LoadAreas(db);
    rows = LoadFiles(db, walk);
    db.Exec(bench::kIndexes);
    db.Exec("COMMIT");
    db.Exec("PRAGMA journal_mode=DELETE; ANALYZE;");
  }
  walk.Close();
  common::StopHost();
  std::printf("%lld records loaded\n", static_cast<long long>(rows));
  return 0;
}
