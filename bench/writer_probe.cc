// Stations for the sharing benchmarks (bench/writer_probe.sh), run in the
// host installation that WCHOME names, as node WCNODEID, on a database in
// network mode 2.
//
//   bench_writer_probe probe [--seconds S] [--hold-ms H] [--pause-ms P | --period-ms Q]
//                            [--changes] [--areas FIRST-LAST]
//
// A writer that takes the table write lock as every station does (the
// engine's own call: one attempt every 64 ms, at most 48), holds it H ms
// (default 10), releases it and pauses P ms (default 100), again and again
// for S seconds (default 20) or until SIGTERM. With --period-ms the pause
// is what is left of Q ms from the start of the attempt (none when the
// wait took longer), so that one acquisition starts every Q ms. With
// --changes it also adds a record under each lock, or deletes the one it
// added under the lock before, in areas FIRST to LAST (default 1-20): with
// --period-ms a writer at a fixed rate of changes. Prints one line:
//
//   acquisitions N attempts_mean A attempts_max M timeouts T wait_mean_ms W
//   wait_max_ms X changes C seconds E
//
// where the attempts of an acquisition are the lock calls on the dialog file
// that it made (1 when the lock was free), the wait is the time until the
// lock was had, and a timeout is an acquisition whose 48 attempts all failed.
//
//   bench_writer_probe walk [--loops L]
//
// Walks index 1 and reads every record, as Tallyrep and Platter do, L times
// (default 1), and prints what the walk asked of the system, per file of the
// table: "walk records R ms T", then lines "KIND reads N ..." and a line of
// sleeps and host lock retries. A walk that ends with the fatal report
// ("Unable lock database after 50 retries!") prints them too, after the
// line "walk failed: MESSAGE", and ends with exit code 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench/counting_env.h"
#include "common/frame/host_wiring.h"
#include "common/frame/startup.h"
#include "common/frame/tool_session.h"
#include "common/host/file_database.h"
#include "common/host/file_database_walk.h"
#include "common/host/file_record.h"
#include "common/host/lock_retry.h"
#include "common/host/record_walk.h"
#include "engine/engine.h"
#include "engine/error_meaning.h"
#include "platform/env.h"
#include "platform/stop_signals.h"

namespace {

constexpr char kUsage[] =
    "usage: bench_writer_probe probe [--seconds S] [--hold-ms H] [--pause-ms P | --period-ms Q]\n"
    "                                [--changes] [--areas FIRST-LAST]\n"
    "       bench_writer_probe walk [--loops L]\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

bool ParseNumber(std::string_view text, long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const std::string copy(text);
  *value = std::strtol(copy.c_str(), &end, 10);
  return *end == '\0' && *value >= 0;
}

double MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

struct ProbeOptions {
  long seconds = 20;
  long hold_ms = 10;
  long pause_ms = 100;
  long period_ms = 0;  // 0: pause_ms after each release
  bool changes = false;
  long first_area = 1;
  long last_area = 20;
};

common::FileRecord ProbeRecord(long number, int16_t area) {
  char name[16];
  std::snprintf(name, sizeof name, "WP%06ld.PRB", number % 1000000);
  common::FileRecord record;
  record.SetName(name);
  record.SetArea(area);
  record.SetSize(static_cast<int32_t>(1000 + number));
  record.SetDate(45000);
  record.SetTime(static_cast<int32_t>(number % 86400));
  record.SetSortText(name);
  record.SetText(std::string("Writer probe record ") + name);
  record.SetKeyword(0, "PROBE");
  return record;
}

// One change under the write lock that is held already (the caller's Lock
// and Unlock around it keep it held): the record added under the previous
// lock is deleted, else a new one is added.
void MakeChange(common::FileDatabase& db, const ProbeOptions& options, long cycle,
                std::vector<common::FileRecord>* added) {
  db.Lock();  // nested: the write lock is held
  if (!added->empty()) {
    const common::FileRecord& victim = added->back();
    int32_t reference = 0;
    if (db.FindEntry(1, &reference, common::AreaNameKey(victim))) {
      common::FileRecord stored;
      db.ReadRecord(reference, stored.data());
      db.Delete(reference, stored.data());
    }
    added->pop_back();
  } else {
    const long span = options.last_area - options.first_area + 1;
    const auto area = static_cast<int16_t>(options.first_area + cycle % span);
    common::FileRecord record = ProbeRecord(cycle, area);
    int32_t reference = 0;
    if (db.Add(&reference, record.data())) added->push_back(record);
  }
  db.Unlock();
}

int Probe(const ProbeOptions& options, bench::CountingEnv& counting) {
  if (!common::StartToolSession()) return 1;
  common::FileDatabase& db = *common::CurrentFileDatabase();
  engine::IsamTable* table = db.table();
  platform::Env& real = *platform::Env::Default();
  long acquisitions = 0, timeouts = 0, changes = 0;
  uint64_t attempts_total = 0, attempts_max = 0;
  double wait_total = 0, wait_max = 0;
  std::vector<common::FileRecord> added;
  const auto start = std::chrono::steady_clock::now();
  for (long cycle = 0; MillisSince(start) < static_cast<double>(options.seconds) * 1000 &&
                       !platform::StopRequested();
       ++cycle) {
    const uint64_t before = counting.counts().of(bench::FileKind::kDialog).lock_attempts;
    const auto asked = std::chrono::steady_clock::now();
    engine::TableWriteLock(table);
    const double waited = MillisSince(asked);
    const uint64_t attempts = counting.counts().of(bench::FileKind::kDialog).lock_attempts - before;
    ++acquisitions;
    attempts_total += attempts;
    if (attempts > attempts_max) attempts_max = attempts;
    wait_total += waited;
    if (waited > wait_max) wait_max = waited;
    if (!engine::EngineOk()) {
      if (engine::EngineError() != engine::kErrWriteLockTimeout) {
        std::fprintf(stderr, "bench_writer_probe: write lock: %s\n",
                     engine::ErrorWithMeaning(engine::EngineError()).c_str());
        common::StopToolSession();
        return 1;
      }
      ++timeouts;
    } else {
      if (options.changes) {
        db.Lock();
        MakeChange(db, options, cycle, &added);
        ++changes;
      }
      real.SleepMillis(static_cast<uint32_t>(options.hold_ms));
      if (options.changes) {
        db.Unlock();
      } else {
        engine::TableUnlock(table);
      }
      if (!engine::EngineOk()) {
        std::fprintf(stderr, "bench_writer_probe: unlock: %s\n",
                     engine::ErrorWithMeaning(engine::EngineError()).c_str());
        common::StopToolSession();
        return 1;
      }
    }
    if (options.period_ms > 0) {
      const double left = static_cast<double>(options.period_ms) - MillisSince(asked);
      if (left >= 1) real.SleepMillis(static_cast<uint32_t>(left));
    } else {
      real.SleepMillis(static_cast<uint32_t>(options.pause_ms));
    }
  }
  const double elapsed = MillisSince(start);
  // Leaves the database as it found it.
  if (!added.empty()) {
    engine::TableWriteLock(table);
    if (engine::EngineOk()) {
      db.Lock();
      MakeChange(db, options, 0, &added);
      db.Unlock();
    }
  }
  common::StopToolSession();
  std::printf(
      "acquisitions %ld attempts_mean %.2f attempts_max %llu timeouts %ld wait_mean_ms %.1f "
      "wait_max_ms %.1f changes %ld seconds %.1f\n",
      acquisitions,
      acquisitions > 0 ? static_cast<double>(attempts_total) / static_cast<double>(acquisitions)
                       : 0.0,
      static_cast<unsigned long long>(attempts_max), timeouts,
      acquisitions > 0 ? wait_total / static_cast<double>(acquisitions) : 0.0, wait_max, changes,
      elapsed / 1000);
  return 0;
}

bench::CountingEnv& Counting() {
  static bench::CountingEnv counting;
  return counting;
}

void PrintCounts(const bench::EnvCounts& counts, uint32_t retries) {
  for (std::size_t k = 0; k < bench::kFileKinds; ++k) {
    const bench::FileCounts& c = counts.files[k];
    if (c.reads + c.writes + c.sizes + c.lock_attempts == 0) continue;
    std::printf(
        "%-8s reads %llu read_kb %llu writes %llu sizes %llu lock_attempts %llu "
        "lock_refusals %llu unlocks %llu\n",
        std::string(bench::FileKindName(static_cast<bench::FileKind>(k))).c_str(),
        static_cast<unsigned long long>(c.reads),
        static_cast<unsigned long long>(c.read_bytes / 1024),
        static_cast<unsigned long long>(c.writes), static_cast<unsigned long long>(c.sizes),
        static_cast<unsigned long long>(c.lock_attempts),
        static_cast<unsigned long long>(c.lock_refusals),
        static_cast<unsigned long long>(c.unlocks));
  }
  std::printf("sleeps %llu slept_ms %llu host_lock_retries %u\n",
              static_cast<unsigned long long>(counts.sleeps),
              static_cast<unsigned long long>(counts.slept_ms), retries);
}

uint32_t walk_retries_before = 0;

// A walk that the host layer gives up on still shows what it met.
void WalkFailed(std::string_view message, int16_t code) {
  std::printf("walk failed: %.*s (code %d)\n", static_cast<int>(message.size()), message.data(),
              code);
  PrintCounts(Counting().counts(), common::LockRetriesSeen() - walk_retries_before);
  std::fflush(stdout);
  std::exit(1);
}

int Walk(long loops, bench::CountingEnv& counting) {
  common::InitializeSharedServices();
  if (!common::StartHost()) return 1;
  common::FileDatabaseWalk database(common::SettingsFromHostConfig);
  if (!database.Open()) {
    std::fprintf(stderr, "bench_writer_probe: cannot open the file database\n");
    common::StopHost();
    return 1;
  }
  counting.Reset();
  const uint32_t retries_before = common::LockRetriesSeen();
  walk_retries_before = retries_before;
  common::SetFatalReport(WalkFailed);
  uint64_t records = 0, bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (long loop = 0; loop < loops; ++loop) {
    common::WalkIndexOne(
        database, [] { return false; },
        [&](const common::FileRecord& record) {
          ++records;
          bytes += static_cast<uint64_t>(record.Size());
          return true;
        });
  }
  const double millis = MillisSince(start);
  const bench::EnvCounts counts = counting.counts();
  const uint32_t retries = common::LockRetriesSeen() - retries_before;
  database.Close();
  common::StopHost();
  std::printf("walk records %llu bytes %llu ms %.1f\n", static_cast<unsigned long long>(records),
              static_cast<unsigned long long>(bytes), millis);
  PrintCounts(counts, retries);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string_view role = argv[1];
  bench::CountingEnv& counting = Counting();
  platform::SetCurrentEnv(&counting);
  if (role == "probe") {
    ProbeOptions options;
    for (int i = 2; i < argc; ++i) {
      const std::string_view arg = argv[i];
      if (arg == "--changes") {
        options.changes = true;
        continue;
      }
      if (i + 1 >= argc) return Usage();
      const std::string_view value = argv[++i];
      bool good = true;
      if (arg == "--seconds") {
        good = ParseNumber(value, &options.seconds) && options.seconds > 0;
      } else if (arg == "--hold-ms") {
        good = ParseNumber(value, &options.hold_ms) && options.hold_ms <= 60000;
      } else if (arg == "--pause-ms") {
        good = ParseNumber(value, &options.pause_ms) && options.pause_ms <= 60000;
      } else if (arg == "--period-ms") {
        good = ParseNumber(value, &options.period_ms) && options.period_ms > 0 &&
               options.period_ms <= 60000;
      } else if (arg == "--areas") {
        const std::size_t dash = value.find('-');
        good = dash != std::string_view::npos &&
               ParseNumber(value.substr(0, dash), &options.first_area) &&
               ParseNumber(value.substr(dash + 1), &options.last_area) && options.first_area >= 1 &&
               options.first_area <= options.last_area && options.last_area <= 32767;
      } else {
        good = false;
      }
      if (!good) return Usage();
    }
    return Probe(options, counting);
  }
  if (role == "walk") {
    long loops = 1;
    if (argc == 4 && std::string_view(argv[2]) == "--loops") {
      if (!ParseNumber(argv[3], &loops) || loops < 1) return Usage();
    } else if (argc != 2) {
      return Usage();
    }
    return Walk(loops, counting);
  }
  return Usage();
}
