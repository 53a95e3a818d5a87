// The host checks of `isamtool check --host`: beyond the engine's own check,
// what a sound ALLFILES file database holds.
//
// - Every record reached from an index is a sound section chain: each
//   section number within 1..highest record and inside the data file, no
//   section visited twice or shared with another record or the free chain,
//   continuation sections beginning with the byte 1, counts within what a
//   section holds, and as many bytes in all as the record's own length
//   (310 + long-text length).
// - The four keys of each record are exactly what the indexes hold: every
//   index entry names a record that builds that very key, no record is held
//   twice by one index, and every key a record builds is present.
// - ALLFILES.QX parses, and every word that the keyword rules take from a
//   record (name, sort text, text, long text when the options ask for it,
//   keywords) leads to that record. A word may carry other references too.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine/status.h"
#include "platform/env.h"

namespace engine {
struct IsamTable;  // an open table
}

namespace isamtool {

class Progress;

struct HostCheckResult {
  int violations = 0;  // lines printed as violations
  int notes = 0;       // lines printed as "note: ..." (no effect on the outcome)
};

// Checks the open table and the keyword file (null when it could not be
// opened; that is reported by the caller) and prints one line per finding to
// `out`. `file_db_options` decides whether long texts must be indexed.
// `progress`, when given, shows how far the check is.
HostCheckResult CheckHostDatabase(engine::IsamTable* table, platform::File* keyword_file,
                                  uint32_t file_db_options, std::ostream& out,
                                  Progress* progress = nullptr);

// The ALLFILES table that NAME stands for: a directory names the table in it.
std::string HostTableBase(const std::string& name);
// FileDbOptions for the table `base`: from `long_words` when given, else
// from the MAKEWILD.DAT beside it (absent: 0; unreadable: 0 and a "note: "
// line on `out`).
uint32_t HostFileDbOptions(const std::string& base, std::optional<bool> long_words,
                           std::ostream& out);
// The whole check of `isamtool check --host` over the open table `base`:
// the engine's table check, then the host checks with ALLFILES.QX. Prints
// each finding to `out` (an ALLFILES.QX that cannot be opened, counted as
// one, on standard error); answers the number of violations.
int CheckHostTable(engine::IsamTable* table, const std::string& base, uint32_t file_db_options,
                   std::ostream& out, Progress* progress);

}  // namespace isamtool
