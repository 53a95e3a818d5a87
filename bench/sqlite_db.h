// A thin wrapper over SQLite for the benchmark programs, and the schema that
// mirrors the file database: one row per file record with the fields the
// programs use as columns, the whole record as a blob, and the four keys as
// indexes.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace bench {

// files(ref, area, name, size, downloads, date, time, sort_text, sort_number,
// path, record) with
//   files_key1 unique (area, name)         key 1
//   files_key2 unique (name, area)         key 2
//   files_key3        (area, date, time)   key 3
//   files_key4        (sort_text, sort_number)  key 4
// areas(number, name, path): the file-area catalogue.
inline constexpr std::string_view kSchema =
    "CREATE TABLE files(ref INTEGER PRIMARY KEY, area INTEGER NOT NULL, name TEXT NOT NULL,"
    " size INTEGER NOT NULL, downloads INTEGER NOT NULL, date INTEGER NOT NULL,"
    " time INTEGER NOT NULL, sort_text TEXT NOT NULL, sort_number INTEGER NOT NULL,"
    " path TEXT NOT NULL, record BLOB NOT NULL);"
    "CREATE TABLE areas(number INTEGER PRIMARY KEY, name TEXT NOT NULL, path TEXT NOT NULL);";
inline constexpr std::string_view kIndexes =
    "CREATE UNIQUE INDEX files_key1 ON files(area, name);"
    "CREATE UNIQUE INDEX files_key2 ON files(name, area);"
    "CREATE INDEX files_key3 ON files(area, date, time);"
    "CREATE INDEX files_key4 ON files(sort_text, sort_number);";

// Ends the program with a message naming what failed.
[[noreturn]] void Die(std::string_view what, std::string_view detail = {});

class Statement;

class Database {
 public:
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs `sql` (any number of statements); dies on failure.
  void Exec(std::string_view sql);
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement(Database& db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, std::string_view text);
  Statement& BindBlob(int index, const void* data, std::size_t size);
  // True while a row is available; dies on an error.
  bool Step();
  void Reset();

  int64_t Int(int column) const;
  std::string_view Text(int column) const;

 private:
  Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace bench
