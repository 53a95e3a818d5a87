// SQLite's side of each benchmark case, on a database made by
// bench_sqlite_load.
//
//   bench_sqlite_cases DB areas          per-area files, bytes and downloads in key 1 order
//   bench_sqlite_cases DB drives         files, bytes and downloads per drive letter
//   bench_sqlite_cases DB restamp FILE [off|full] [wal|delete]
//                                        refresh size, date and time of every name in
//                                        the response file FILE, one transaction each,
//                                        with synchronous=OFF (default) or FULL, in
//                                        journal_mode=WAL (default) or DELETE (the
//                                        rollback journal)
//   bench_sqlite_cases DB names N        N names of the database at scattered places
//
// The refresh does what Restamp does around its database work through the
// same host helpers: the area's directory or the record's own, the file
// found and measured on disk, today's date and the time of day.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/sqlite_db.h"
#include "common/frame/dos_path_helpers.h"
#include "common/frame/file_size.h"
#include "common/text/upcase.h"
#include "platform/env.h"
#include "restamp/dates.h"
#include "restamp/response_file.h"

namespace {

void PrintArea(int64_t area, std::string_view name, int64_t files, int64_t bytes,
               int64_t downloads) {
  std::printf(" %5lld  %-30.*s    %7lld  %14lld   %9lld\n", static_cast<long long>(area),
              static_cast<int>(name.size()), name.data(), static_cast<long long>(files),
              static_cast<long long>(bytes), static_cast<long long>(downloads));
}

// The per-area summary in the order of key 1, areas 1 to the highest area
// number of the catalogue, as Tallyrep counts them.
void Areas(bench::Database& db) {
  bench::Statement query(db,
                         "SELECT f.area, count(*), sum(f.size), sum(f.downloads),"
                         " (SELECT name FROM areas WHERE number = f.area)"
                         " FROM files AS f INDEXED BY files_key1"
                         " WHERE f.area BETWEEN 1 AND (SELECT max(number) FROM areas)"
                         " GROUP BY f.area ORDER BY f.area");
  int64_t files = 0, bytes = 0, downloads = 0;
  while (query.Step()) {
    PrintArea(query.Int(0), query.Text(4), query.Int(1), query.Int(2), query.Int(3));
    files += query.Int(1);
    bytes += query.Int(2);
    downloads += query.Int(3);
  }
  PrintArea(0, "TOTAL:", files, bytes, downloads);
}

// Files, bytes and downloads per drive letter of the record's own directory;
// records without one count under "None", others whose directory does not
// start with a letter nowhere.
void Drives(bench::Database& db) {
  bench::Statement query(db,
                         "SELECT d, count(*), sum(size), sum(downloads) FROM"
                         " (SELECT CASE WHEN path = '' THEN 'None' ELSE upper(substr(path, 1, 1))"
                         " END AS d, size, downloads FROM files)"
                         " WHERE d = 'None' OR d BETWEEN 'A' AND 'Z' GROUP BY d ORDER BY d");
  while (query.Step()) {
    std::string_view drive = query.Text(0);
    std::printf("  %6.*s:  %7lld %14lld %9lld\n", static_cast<int>(drive.size()), drive.data(),
                static_cast<long long>(query.Int(1)), static_cast<long long>(query.Int(2)),
                static_cast<long long>(query.Int(3)));
  }
}

std::string_view FirstWord(std::string_view line) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  std::size_t end = line.find_first_of(" \t", start);
  return line.substr(start, end == std::string_view::npos ? end : end - start);
}

class Refresher {
 public:
  explicit Refresher(bench::Database& db)
      : db_(db),
        begin_(db, "BEGIN IMMEDIATE"),
        commit_(db, "COMMIT"),
        find_(db,
              "SELECT ref, name, area, path FROM files WHERE name >= ?"
              " ORDER BY name, area LIMIT 1"),
        area_path_(db, "SELECT path FROM areas WHERE number = ?"),
        update_(db, "UPDATE files SET size = ?, date = ?, time = ? WHERE ref = ?") {}

  // One name, inside one transaction; prints the outcome as Restamp does.
  void Refresh(std::string_view name) {
    begin_.Step();
    begin_.Reset();
    std::string message = RefreshLocked(name);
    commit_.Step();
    commit_.Reset();
    std::printf("%s\n", message.c_str());
  }

 private:
  std::string RefreshLocked(std::string_view name) {
    const std::string wanted(name);
    find_.Bind(1, wanted.substr(0, 12));
    if (!find_.Step() || find_.Text(1) != wanted) {
      find_.Reset();
      return wanted + " not found in database!";
    }
    const int64_t ref = find_.Int(0);
    const int64_t area = find_.Int(2);
    std::string location(find_.Text(3));
    find_.Reset();
    if (location.empty()) {
      area_path_.Bind(1, area);
      if (!area_path_.Step()) {
        area_path_.Reset();
        return "Unable to Find File Category!";
      }
      location = area_path_.Text(0);
      area_path_.Reset();
    }
    location += wanted;
    if (!common::FileExists(location)) return wanted + " not found!";
    common::FileSize size = common::FileSizeOf(location);
    if (!size.ok() || size.TooLargeForRecord()) return "Unable to measure " + wanted;
    update_.Bind(1, static_cast<int64_t>(size.bytes))
        .Bind(2, restamp::TodayDayNumber(*platform::CurrentEnv()))
        .Bind(3, restamp::NowSeconds(*platform::CurrentEnv()))
        .Bind(4, ref);
    update_.Step();
    update_.Reset();
    return "New size of " + wanted + " is " + std::to_string(size.bytes);
  }

  bench::Database& db_;
  bench::Statement begin_, commit_, find_, area_path_, update_;
};

void Restamp(bench::Database& db, const char* response_file, std::string_view sync,
             std::string_view journal) {
  {
    // The pragma answers the mode in force: a database that another
    // connection holds keeps its old one.
    bench::Statement mode(
        db, journal == "delete" ? "PRAGMA journal_mode=DELETE" : "PRAGMA journal_mode=WAL");
    if (!mode.Step() || mode.Text(0) != journal) bench::Die("journal mode not set to", journal);
  }
  db.Exec(sync == "full" ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
  common::InitUpcaseTable();
  restamp::ResponseFileReader reader;
  if (reader.Open(*platform::CurrentEnv(), response_file) != platform::kDosOk) {
    bench::Die("cannot open", response_file);
  }
  Refresher refresher(db);
  restamp::ResponseLine line;
  while (reader.NextLine(&line) == restamp::ResponseFileReader::Result::kLine) {
    std::string_view word = FirstWord(line.view());
    if (!word.empty()) refresher.Refresh(common::UpcaseText(word).view());
  }
  reader.Close();
}

// `count` names of the database at scattered places (a name may come twice),
// for the response file of the refresh case.
void Names(bench::Database& db, int64_t count) {
  bench::Statement highest(db, "SELECT max(ref) FROM files");
  if (!highest.Step() || highest.Int(0) <= 0) return;
  const uint64_t top = static_cast<uint64_t>(highest.Int(0));
  bench::Statement query(db, "SELECT name FROM files WHERE ref >= ? ORDER BY ref LIMIT 1");
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (int64_t i = 0; i < count; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    query.Bind(1, static_cast<int64_t>((state >> 33) % top + 1));
    if (query.Step()) {
      std::printf("%.*s\n", static_cast<int>(query.Text(0).size()), query.Text(0).data());
    }
    query.Reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    bench::Die("usage",
               "bench_sqlite_cases DB areas|drives|restamp FILE [off|full] [wal|delete]|names N");
  }
  bench::Database db(argv[1]);
  const std::string_view command = argv[2];
  if (command == "areas") {
    Areas(db);
  } else if (command == "drives") {
    Drives(db);
  } else if (command == "restamp" && argc >= 4) {
    const std::string_view sync = argc >= 5 ? argv[4] : "off";
    const std::string_view journal = argc >= 6 ? argv[5] : "wal";
    if ((sync != "off" && sync != "full") || (journal != "wal" && journal != "delete")) {
      bench::Die("restamp takes off|full and wal|delete, not",
                 std::string(sync) + " " + std::string(journal));
    }
    Restamp(db, argv[3], sync, journal);
  } else if (command == "names" && argc >= 4) {
    Names(db, std::atoll(argv[3]));
  } else {
    bench::Die("unknown command", command);
  }
  return 0;
}
