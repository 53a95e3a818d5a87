// soakwriter: a station that adds and deletes file records through the file
// database for load and crash tests, logging every change it makes, and the
// check of such logs against the database afterwards.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/frame/tool_session.h"
#include "common/host/file_database.h"
#include "common/host/file_record.h"
#include "common/host/lock_retry.h"
#include "platform/env.h"
#include "platform/standard_error.h"
#include "tools/soakwriter/change_log.h"

namespace {

constexpr char kHelp[] =
    "usage: soakwriter run --log FILE --prefix PPP [--seconds S | --ops N] [--seed S]\n"
    "                      [--hold-every N --hold-ms MS] [--pause-ms MS] [--areas FIRST-LAST]\n"
    "       soakwriter verify LOG...\n"
    "\n"
    "Runs in the host installation that WCHOME names, as node WCNODEID.\n"
    "run adds records named PPPnnnnn.SOK (PPP: three letters or digits) and\n"
    "deletes some of them again, logging each change to FILE before and after\n"
    "it is made, until the time or the number of changes is reached. The\n"
    "records go into areas FIRST to LAST (default 1-20). --pause-ms waits MS\n"
    "after each change, as a node that does other work between its changes\n"
    "(without it a writer takes the lock again at once, and a reader, which\n"
    "tries every 64 ms, may never find it free).\n"
    "verify checks that every acknowledged change of the logs is in the file\n"
    "database (found by keys 1 and 2, once), that every acknowledged deletion\n"
    "is gone and that no other .SOK record is stored.\n";

// A 64-bit linear congruential generator: one state always gives the same sequence. The shift
// drops the low bits, which repeat after short periods, and leaves results below 2^31.
struct Random {
  uint64_t state;
  uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
};

// Each call takes a varying number of draws from the run's generator, so adding or moving a draw
// changes all later names' contents and the choice between adds and deletions.
common::FileRecord MakeRecord(const std::string& name, int16_t area, Random& random) {
  common::FileRecord record;
  record.SetName(name);
  record.SetArea(area);
  record.SetSize(static_cast<int32_t>(random.Next() % 5000000));
  record.SetDate(static_cast<uint16_t>(44000 + random.Next() % 2000));
  record.SetTime(static_cast<int32_t>(random.Next() % 86400));
  record.SetSortText(name);
  record.SetText("Soak test upload " + name);
  record.SetKeyword(0, "SOAK");
  record.SetKeyword(1, name.substr(0, 3));
  // About one record in four gets a long text. The loop draws its limit anew before each round,
  // and as no limit is below 300, the text has at least 300 bytes.
  if (random.Next() % 4 == 0) {
    std::string text = "A longer description of " + name + " that needs more sections. ";
    std::string long_text;
    while (long_text.size() < 300 + random.Next() % 600) long_text += text;
    record.SetLongText(std::vector<uint8_t>(long_text.begin(), long_text.end()));
  }
  return record;
}

std::string AreaText(int16_t area) { return std::to_string(area); }

// Name and area are kept together because a deletion needs both to build the key it searches by.
struct Stored {
  std::string name;
  int16_t area;
};

// When ops is above 0 it alone ends the run and seconds is ignored. A zero hold_every or pause_ms
// switches that feature off.
struct RunOptions {
  std::string log_path;
  std::string prefix;
  long seconds = 0;
  long ops = 0;
  long seed = 1;
  long hold_every = 0;
  long hold_ms = 0;
  long pause_ms = 0;
  long first_area = 1;
  long last_area = 20;
};

// Repeats one random change at a time: "begin" line, database operation, "done" line. That order
// is what lets Verify tell an acknowledged change from an open one, so neither line may move
// across the operation. The first failure clears ok and ends the loop.
int Run(const RunOptions& options) {
  const std::string& log_path = options.log_path;
  const std::string& prefix = options.prefix;
  const long seconds = options.seconds;
  const long ops = options.ops;
  const auto seed = static_cast<uint64_t>(options.seed);
  soakwriter::ChangeLog log;
  // The log comes before the session, so a path that cannot be created returns with no session
  // left to stop.
  if (!log.Create(log_path)) {
    std::fprintf(stderr, "soakwriter: cannot create %s\n", log_path.c_str());
    return 1;
  }
  if (!common::StartToolSession()) return 1;
  common::FileDatabase& db = *common::CurrentFileDatabase();
  platform::Env& env = *platform::CurrentEnv();
  // The multiplication puts neighbouring seeds far apart, so that stations started with seeds 1
  // and 2 do not begin with nearly equal states. Seed 0 gives state 1.
  Random random{seed * 2654435761u + 1};
  const uint64_t end = env.MonotonicMillis() + static_cast<uint64_t>(seconds) * 1000;
  std::vector<Stored> mine;
  long adds = 0, deletes = 0, counter = 0, holds = 0;
  bool ok = true;
  while (ok && (ops > 0 ? adds + deletes < ops : env.MonotonicMillis() < end)) {
    // With hold_every 10 the lock is held when 10 changes are made (holds 0 is below 1), then at
    // 20 (1 is below 2). The test for more than 0 changes is needed because 0 % 10 is 0 as well.
    if (options.hold_every > 0 && adds + deletes > 0 &&
        (adds + deletes) % options.hold_every == 0 &&
        holds < (adds + deletes) / options.hold_every) {
      db.Lock();
      env.SleepMillis(static_cast<uint32_t>(options.hold_ms));
      db.Unlock();
      ++holds;
    }
    // Six draws in ten add, so the stock tends to grow. An empty list forces an add, which also
    // keeps the modulo by mine.size() below from dividing by zero.
    if (mine.empty() || random.Next() % 10 < 6) {
      char name[16];
      // Prefix "AB1" and counter 7 give "AB100007.SOK". The modulo holds the number to five
      // digits, so the twelve characters and the NUL fit the buffer.
      std::snprintf(name, sizeof name, "%s%05ld.SOK", prefix.c_str(), counter++ % 100000);
      // For areas 1 to 20 the modulo is by 20 and gives 0 to 19, hence 1 to 20 after the addition.
      // main has limited both ends to 32767, so the cast keeps the value.
      auto area = static_cast<int16_t>(
          options.first_area +
          random.Next() % static_cast<uint32_t>(options.last_area - options.first_area + 1));
      common::FileRecord record = MakeRecord(name, area, random);
      std::string what = std::string("add ") + name + " " + AreaText(area);
      // If this line cannot be written, the add is not tried, so no record is stored that the log
      // does not mention.
      ok = log.Append("begin " + what);
      int32_t reference = 0;
      if (ok && !db.Add(&reference, record.data())) {
        std::fprintf(stderr, "soakwriter: %s was not added: its key is taken\n", name);
        ok = false;
      }
      // The record number is logged too, so that Verify can notice a record that is present under
      // another number.
      if (ok) ok = log.Append("done " + what + " " + std::to_string(reference));
      mine.push_back({name, area});
      ++adds;
    } else {
      std::size_t pick = random.Next() % mine.size();
      Stored victim = mine[pick];
      // The last entry fills the gap and the end is dropped, which avoids shifting the rest; the
      // order of the list has no meaning.
      mine[pick] = mine.back();
      mine.pop_back();
      std::string what = "del " + victim.name + " " + AreaText(victim.area);
      ok = log.Append("begin " + what);
      if (!ok) break;
      common::FileRecord probe;
      probe.SetName(victim.name);
      probe.SetArea(victim.area);
      // One lock spans the search, the read and the deletion, so that no other station can change
      // the record between them and the number found still belongs to it.
      db.Lock();
      int32_t reference = 0;
      bool found = db.FindEntry(1, &reference, common::AreaNameKey(probe));
      common::FileRecord stored;
      if (found) {
        db.ReadRecord(reference, stored.data());
        db.Delete(reference, stored.data());
      }
      db.Unlock();
      if (!found) {
        std::fprintf(stderr, "soakwriter: %s vanished before its deletion\n", victim.name.c_str());
        ok = false;
      } else {
        // Written only after Delete has returned and the lock is released: the file write does not
        // lengthen the time other stations wait.
        ok = log.Append("done " + what);
      }
      ++deletes;
    }
    if (options.pause_ms > 0) env.SleepMillis(static_cast<uint32_t>(options.pause_ms));
  }
  // The loop's failures also lead here instead of returning, so the session is stopped on every
  // way out once it has started.
  common::StopToolSession();
  std::printf("soakwriter: adds %ld, deletes %ld, lock holds %ld, lock retries %u\n", adds, deletes,
              holds, common::LockRetriesSeen());
  return ok ? 0 : 1;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Checks in both directions: first each logged name is looked up in the database, then index 1 is
// walked for .SOK records that no log accounts for. The second pass finds what the first cannot,
// since that only asks for names it knows.
int Verify(const std::vector<std::string>& logs) {
  std::map<std::string, soakwriter::LoggedName> names;
  // All logs go into one map keyed by name, so writers checked together need different prefixes;
  // otherwise a later log would replace what an earlier one says of the same name.
  for (const std::string& path : logs) {
    std::string problem;
    if (!soakwriter::ReadChangeLog(path, &names, &problem)) {
      std::fprintf(stderr, "soakwriter: %s\n", problem.c_str());
      return 1;
    }
  }
  if (!common::StartToolSession()) return 1;
  common::FileDatabase& db = *common::CurrentFileDatabase();
  long present = 0, absent = 0, either_present = 0, either_absent = 0, either_partial = 0;
  long problems = 0;
  // Every problem counts towards the result, but only the first 30 are printed.
  auto complain = [&](const std::string& name, const char* what) {
    if (problems++ < 30) std::printf("verify: %s: %s\n", name.c_str(), what);
  };
  for (const auto& [name, logged] : names) {
    common::FileRecord probe;
    probe.SetName(name);
    probe.SetArea(logged.area);
    int32_t by_key1 = 0, by_key2 = 0;
    bool found1 = db.FindEntry(1, &by_key1, common::AreaNameKey(probe));
    bool found2 = db.FindEntry(2, &by_key2, common::NameAreaKey(probe));
    // Both keys must lead to the same record number. If key 1 gives 7 and key 2 gives 9, the name
    // does not count as stored and is treated like one found by a single key.
    bool stored = found1 && found2 && by_key1 == by_key2;
    if (stored) {
      common::FileRecord record;
      db.ReadRecord(by_key1, record.data());
      // Matching index entries do not prove that the record itself is the right one, so its own
      // name and area are compared as well.
      if (record.Name().view() != name || record.Area() != logged.area) {
        complain(name, "its keys lead to another record");
        continue;
      }
    } else if (found1 || found2) {
      // A change cut short between its engine operations: the save journal
      // undoes the one operation in progress, not the whole change.
      if (logged.expected == soakwriter::Expected::kEither) {
        ++either_partial;
      } else {
        complain(name, "found by one key only");
      }
      continue;
    }
    // Only names that are wholly stored or wholly gone get here. For kEither both outcomes are
    // valid, so they are counted apart and are no problem.
    switch (logged.expected) {
      case soakwriter::Expected::kPresent:
        if (!stored) {
          complain(name, "acknowledged add is missing");
        } else if (by_key1 != logged.reference) {
          complain(name, "stored under another record number");
        } else {
          ++present;
        }
        break;
      case soakwriter::Expected::kAbsent:
        if (stored)
          complain(name, "acknowledged deletion is still there");
        else
          ++absent;
        break;
      case soakwriter::Expected::kEither:
        ++(stored ? either_present : either_absent);
        break;
    }
  }
  // Nothing else: every .SOK record in index 1 comes from a log, once.
  std::map<std::string, int> seen;
  db.RewindIndex(1);
  int32_t reference = 0;
  common::KeyText key;
  long walked = 0;
  while (db.NextEntry(1, &reference, &key)) {
    common::FileRecord record;
    db.ReadRecord(reference, record.data());
    std::string name(record.Name().view());
    ++walked;
    // Other records may share the database; they count in walked but are not checked.
    if (!EndsWith(name, ".SOK")) continue;
    // Testing for exactly 2 reports a name once, even when it turns up three times or more.
    if (++seen[name] == 2) complain(name, "stored twice");
    if (names.find(name) == names.end()) complain(name, "stored but in no log");
  }
  common::StopToolSession();
  std::printf(
      "verify: records %ld, present %ld, absent %ld, unacknowledged present %ld, "
      "unacknowledged absent %ld, unacknowledged cut short %ld, problems %ld\n",
      walked, present, absent, either_present, either_absent, either_partial, problems);
  return problems == 0 ? 0 : 1;
}

// Negative numbers are refused, which the casts to unsigned types in Run rely on. *value changes
// only on success, so a default is never half overwritten.
bool ParseLong(const char* text, long* value) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0) return false;
  *value = v;
  return true;
}

int Usage() {
  std::fputs(kHelp, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file: see standard_error.h.
  platform::OpenClosedStandardDescriptors();
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (command == "verify") {
    if (argc < 3) return Usage();
    return Verify(std::vector<std::string>(argv + 2, argv + argc));
  }
  if (command != "run") return Usage();
  RunOptions options;
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Each option of run takes a value as its own argument, so arguments are used in pairs and a
    // lone last one is an error whatever its name.
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    bool good = true;
    if (arg == "--log") {
      options.log_path = value;
    } else if (arg == "--prefix") {
      options.prefix = value;
    } else if (arg == "--seconds") {
      good = ParseLong(value, &options.seconds);
    } else if (arg == "--ops") {
      good = ParseLong(value, &options.ops);
    } else if (arg == "--seed") {
      good = ParseLong(value, &options.seed);
    } else if (arg == "--hold-every") {
      good = ParseLong(value, &options.hold_every);
    } else if (arg == "--hold-ms") {
      good = ParseLong(value, &options.hold_ms) && options.hold_ms <= 60000;
    } else if (arg == "--pause-ms") {
      good = ParseLong(value, &options.pause_ms) && options.pause_ms <= 60000;
    } else if (arg == "--areas") {
      std::string_view range = value;
      // "5-9" splits at the first dash into 5 and 9; "7" has no dash and fails, and "5--9" fails
      // because its second part is negative. The range is compared only after both parts have been
      // parsed, and 32767 is the largest area an int16_t holds.
      std::size_t dash = range.find('-');
      good = dash != std::string_view::npos &&
             ParseLong(std::string(range.substr(0, dash)).c_str(), &options.first_area) &&
             ParseLong(std::string(range.substr(dash + 1)).c_str(), &options.last_area) &&
             options.first_area >= 1 && options.first_area <= options.last_area &&
             options.last_area <= 32767;
    } else {
      good = false;
    }
    if (!good) return Usage();
  }
  // Three characters of prefix and five digits make up the eight before ".SOK". With neither
  // seconds nor ops the loop would have no work to do.
  if (options.log_path.empty() || options.prefix.size() != 3 ||
      (options.seconds == 0 && options.ops == 0)) {
    return Usage();
  }
  return Run(options);
}
