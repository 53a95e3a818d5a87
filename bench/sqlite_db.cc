/*
 * Wraps an SQLite connection and its prepared statements in owning objects, with failures of
 * opening, preparing, executing and stepping ending the program through Die. A Statement is bound,
 * stepped while rows come, and Reset before it is bound and run again. It keeps a reference to its
 * Database, which must outlive it.
 */
#include "bench/sqlite_db.h"

#include <cstdio>
#include <cstdlib>

namespace bench {

void Die(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "%.*s%s%.*s\n", static_cast<int>(what.size()), what.data(),
               detail.empty() ? "" : ": ", static_cast<int>(detail.size()), detail.data());
  std::exit(1);
}

Database::Database(const std::string& path) {
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) Die("cannot open", path);
}

Database::~Database() { sqlite3_close(db_); }

void Database::Exec(std::string_view sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied first, because the message is SQLite's memory and is freed before Die prints it.
    std::string text = message == nullptr ? "?" : message;
    sqlite3_free(message);
    Die(sql, text);
  }
}

Statement::Statement(Database& db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK) {
    Die(sql, sqlite3_errmsg(db.handle()));
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int index, int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before Step.
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::BindBlob(int index, const void* data, std::size_t size) {
  sqlite3_bind_blob(stmt_, index, data, static_cast<int>(size), SQLITE_TRANSIENT);
  return *this;
}

bool Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Die(sqlite3_sql(stmt_), sqlite3_errmsg(db_.handle()));
}

void Statement::Reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps the bound values; clearing them makes any parameter not bound again NULL.
  sqlite3_clear_bindings(stmt_);
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

// The view points into SQLite's memory and holds only until the next Step or Reset, so copy text
// needed longer. NULL gives an empty view.
std::string_view Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return text == nullptr ? std::string_view()
                         : std::string_view(
                               text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

}  // namespace bench
