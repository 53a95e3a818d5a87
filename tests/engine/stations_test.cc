// Stations in separate processes (isamtool run) sharing one table in
// network mode 2: what one writes the others see, lock waits end with the
// errors callers retry, concurrent changes all arrive, and a station killed
// in the middle of a save-mode change leaves nothing broken behind.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hex_text.h"
#include "tests/support/station_process.h"
#include "tests/support/temp_dir.h"

#ifdef WC_ISAMTOOL_PATH

namespace locking_testing {
namespace {

using testing_support::HexDigits;
using testing_support::RunIsamtool;
using testing_support::RunIsamtoolAndKill;
using testing_support::StationProcess;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

class StationsTest : public ::testing::Test {
 protected:
  std::string Table() const { return dir_.Join("T"); }

  void CreateTable() {
    std::string out;
    ASSERT_EQ(
        RunIsamtool({"create", Table(), "--record-length", "24", "--key", "12", "--key", "6:dup"},
                    "", &out),
        0)
        << out;
  }

  std::vector<std::string> Station(int number, bool save = false) const {
    std::vector<std::string> args = {"--network-mode", "2", "--station", std::to_string(number)};
    if (save) args.push_back("--save");
    return args;
  }

  // Opens the table alone once (which replays any journal and removes the
  // dialog file), then checks it; the check's output.
  std::string Check() {
    std::string out;
    EXPECT_EQ(RunIsamtool({"run", Table()}, "", &out), 0) << out;
    int code = RunIsamtool({"check", Table()}, "", &out);
    EXPECT_EQ(code, 0) << out;
    return out;
  }

  // Index 1 as (key, record) pairs.
  std::set<std::pair<std::string, int>> Entries() {
    std::string out;
    EXPECT_EQ(RunIsamtool({"dump", Table(), "--index", "1"}, "", &out), 0) << out;
    std::set<std::pair<std::string, int>> entries;
    for (const std::string& line : Lines(out)) {
      std::size_t close = line.rfind('"');
      if (line.empty() || line[0] != '"' || close == 0 || close == std::string::npos) continue;
      entries.insert({line.substr(1, close - 1), std::stoi(line.substr(close + 1))});
    }
    return entries;
  }

  testing_support::TempDir dir_;
};

TEST_F(StationsTest, AWritersChangeIsSeenByTheReadersNextOperation) {
  CreateTable();
  StationProcess writer(Table(), Station(1));
  StationProcess reader(Table(), Station(2));
  ASSERT_TRUE(writer.started() && reader.started());
  // The reader has the empty index in its cache.
  EXPECT_EQ(reader.Do("key-total 1"), "ok 0");
  EXPECT_EQ(reader.Do("key-lookup 1 " + HexDigits("FILE.ZIP")), "error 10200");

  EXPECT_EQ(writer.Do("lock-write"), "ok");
  EXPECT_EQ(writer.Do("rec-insert " + HexDigits("FILE.ZIP")), "ok 1");
  EXPECT_EQ(writer.Do("key-insert 1 1 " + HexDigits("FILE.ZIP")), "ok");
  EXPECT_EQ(writer.Do("unlock"), "ok");

  EXPECT_EQ(reader.Do("key-lookup 1 " + HexDigits("FILE.ZIP")), "ok 1");
  EXPECT_EQ(reader.Do("key-total 1"), "ok 1");
  EXPECT_EQ(reader.Do("rec-read 1").substr(0, 19), "ok " + HexDigits("FILE.ZIP"));
  EXPECT_EQ(writer.Finish(), 0);
  EXPECT_EQ(reader.Finish(), 0);
  EXPECT_EQ(Check(), "ok\n");
}

TEST_F(StationsTest, LockWaitsEndWithErrorsThatARetryGetsPast) {
  CreateTable();
  StationProcess one(Table(), Station(1));
  StationProcess two(Table(), Station(2));
  // Both are open (an open waits for a writer too).
  ASSERT_EQ(one.Do("key-total 1"), "ok 0");
  ASSERT_EQ(two.Do("key-total 1"), "ok 0");
  EXPECT_EQ(one.Do("lock-write"), "ok");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(two.Do("key-total 1"), "error 10399");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
  EXPECT_EQ(one.Do("unlock"), "ok");
  EXPECT_EQ(two.Do("key-total 1"), "ok 0");

  EXPECT_EQ(one.Do("lock-read"), "ok");
  EXPECT_EQ(two.Do("lock-read"), "ok") << "readers share the table";
  EXPECT_EQ(two.Do("unlock"), "ok");
  EXPECT_EQ(two.Do("lock-write"), "error 10330");
  EXPECT_EQ(one.Do("unlock"), "ok");
  EXPECT_EQ(two.Do("lock-write"), "ok");
  EXPECT_EQ(two.Do("unlock"), "ok");
}

// Four stations, two of them in save mode, insert, remove, look up and walk
// at the same time. Every change a station saw succeed is in the index at
// the end, and nothing else is.
TEST_F(StationsTest, ConcurrentStationsLoseNothing) {
  CreateTable();
  constexpr int kStations = 4;
  constexpr int kGroups = 250;
  std::vector<std::string> scripts(kStations);
  for (int s = 0; s < kStations; ++s) {
    std::ostringstream script;
    // Every station opens before any starts to work: an open waits for the
    // open lock, which the others' locks could hold for longer than its
    // 3 s timeout on a busy machine.
    script << "sleep 500\n";
    for (int j = 0; j < kGroups; ++j) {
      const int record = (s + 1) * 10000 + j;
      script << "lock-write\n"
             << "key-insert 1 " << record << " "
             << HexDigits("S" + std::to_string(s + 1) + "-" + std::to_string(j)) << "\n";
      if (j % 3 == 2) {
        script << "key-remove 1 " << record - 1 << " "
               << HexDigits("S" + std::to_string(s + 1) + "-" + std::to_string(j - 1)) << "\n";
      }
      script << "unlock\n"
             << "key-lookup 1 " << HexDigits("S" + std::to_string(s + 1) + "-" + std::to_string(j))
             << "\n";
      if (j % 10 == 0) script << "key-rewind 1\nkey-step 1\nkey-step 1\nkey-step 1\n";
    }
    scripts[static_cast<std::size_t>(s)] = script.str();
  }
  std::vector<std::string> outputs(kStations);
  std::vector<int> codes(kStations);
  std::vector<std::thread> threads;
  const auto start = std::chrono::steady_clock::now();
  for (int s = 0; s < kStations; ++s) {
    threads.emplace_back([&, s] {
      codes[static_cast<std::size_t>(s)] = RunIsamtool(
          [&] {
            std::vector<std::string> args = {"run", Table()};
            for (const std::string& a : Station(s + 1, s % 2 == 1)) args.push_back(a);
            return args;
          }(),
          scripts[static_cast<std::size_t>(s)], &outputs[static_cast<std::size_t>(s)]);
    });
  }
  for (std::thread& t : threads) t.join();
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(seconds.count(), 60);

  // Replay each script against its answers: a key-insert or key-remove
  // that answered "ok" is committed. Each station touches only its own
  // keys, so what it committed so far tells what its lookups must find.
  std::set<std::pair<std::string, int>> expected;
  int committed = 0;
  int lock_refusals = 0;
  for (int s = 0; s < kStations; ++s) {
    EXPECT_EQ(codes[static_cast<std::size_t>(s)], 0) << "station " << s + 1;
    std::vector<std::string> ops = Lines(scripts[static_cast<std::size_t>(s)]);
    std::vector<std::string> answers = Lines(outputs[static_cast<std::size_t>(s)]);
    ASSERT_EQ(answers.size(), ops.size()) << "station " << s + 1;
    std::map<std::string, int> own;  // committed keys of this station
    for (std::size_t i = 0; i < ops.size(); ++i) {
      std::istringstream words(ops[i]);
      std::string command, index, record, hexkey;
      words >> command >> index >> record >> hexkey;
      if (command == "key-lookup") hexkey = record;
      std::string key;
      for (std::size_t h = 0; h + 1 < hexkey.size(); h += 2) {
        key += static_cast<char>(std::stoi(hexkey.substr(h, 2), nullptr, 16));
      }
      const std::string& answer = answers[i];
      const bool lock_refused = answer == "error 10330" || answer == "error 10399";
      if (lock_refused) ++lock_refusals;
      if (command == "key-lookup") {
        auto found = own.find(key);
        const std::string wanted =
            found == own.end() ? "error 10200" : "ok " + std::to_string(found->second);
        EXPECT_TRUE(answer == wanted || lock_refused) << ops[i] << " -> " << answer;
        continue;
      }
      if (command != "key-insert" && command != "key-remove") {
        EXPECT_TRUE(answer.rfind("ok", 0) == 0 || lock_refused || answer == "error 10250")
            << ops[i] << " -> " << answer;
        continue;
      }
      if (answer != "ok") {
        // Only a refused lock stops a change, or a removal of a key whose
        // insertion never got its lock.
        const bool absent = command == "key-remove" && own.count(key) == 0;
        EXPECT_TRUE(answer == "error 10398" || (absent && answer == "error 10220"))
            << ops[i] << " -> " << answer;
        continue;
      }
      ++committed;
      if (command == "key-insert") {
        expected.insert({key, std::stoi(record)});
        own[key] = std::stoi(record);
      } else {
        expected.erase({key, std::stoi(record)});
        own.erase(key);
      }
    }
  }
  EXPECT_GT(committed, kStations * kGroups / 2) << "most changes got their lock";
  EXPECT_EQ(Check(), "ok\n");
  EXPECT_EQ(Entries(), expected);
  std::cout << "[ stations ] " << committed << " changes committed, " << lock_refusals
            << " lock waits timed out, " << seconds.count() << " s\n";
}

// A station in save mode is killed at random moments in the middle of its
// index changes. After each kill the next station replays the journal, the
// table checks clean and holds exactly the changes that were answered.
TEST_F(StationsTest, AStationKilledInASaveModeChangeLeavesASoundTable) {
  CreateTable();
  std::mt19937 random(20261222);
  std::set<std::pair<std::string, int>> model;
  int next_key = 0;
  int journals_left = 0;
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool shared = round % 2 == 1;
    // Inserts with removals of earlier keys, so that pages split and merge.
    std::vector<std::string> ops;
    // (kind, entry): 'i' key insert, 'r' key remove, 'd' a data record insert.
    std::vector<std::pair<char, std::pair<std::string, int>>> changes;
    if (shared) ops.push_back("lock-write");
    std::vector<std::pair<std::string, int>> present(model.begin(), model.end());
    for (int i = 0; i < 1500; ++i) {
      if (i % 5 == 4) {
        ops.push_back("rec-insert " + HexDigits("record " + std::to_string(i)));
        changes.push_back({'d', {}});
        continue;
      }
      std::pair<std::string, int> entry;
      bool insert = present.empty() || random() % 3 != 0;
      if (insert) {
        char key[32];  // room for any unsigned and int, so nothing is cut
        std::snprintf(key, sizeof key, "K%05u%05d", static_cast<unsigned>(random() % 100000),
                      next_key);
        entry = {key, next_key + 1};
        ++next_key;
        present.push_back(entry);
      } else {
        std::size_t pick = random() % present.size();
        entry = present[pick];
        present.erase(present.begin() + static_cast<std::ptrdiff_t>(pick));
      }
      ops.push_back(std::string(insert ? "key-insert" : "key-remove") + " 1 " +
                    std::to_string(entry.second) + " " + HexDigits(entry.first));
      changes.push_back({insert ? 'i' : 'r', entry});
    }
    std::string script;
    for (const std::string& op : ops) script += op + "\n";
    std::vector<std::string> args = {"run", Table(), "--save"};
    if (shared) args = {"run", Table(), "--network-mode", "2", "--station", "1", "--save"};
    std::string out;
    RunIsamtoolAndKill(args, script, 15 + static_cast<int>(random() % 60), &out);

    // Complete answer lines are committed changes (the lock's answer first).
    std::vector<std::string> answers = Lines(out);
    if (!out.empty() && out.back() != '\n') answers.pop_back();
    std::size_t done = answers.size();
    if (shared && done > 0) --done;
    for (std::size_t i = 0; i < done && i < changes.size(); ++i) {
      const std::string& answer = answers[i + (shared ? 1 : 0)];
      if (changes[i].first == 'd') {
        ASSERT_EQ(answer.rfind("ok ", 0), 0u) << answer;
      } else {
        ASSERT_EQ(answer, "ok");
      }
      if (changes[i].first == 'i') model.insert(changes[i].second);
      if (changes[i].first == 'r') model.erase(changes[i].second);
    }
    std::string dialog = dir_.ReadFile("T.DIA");
    if (dialog.size() > 1) ++journals_left;

    if (shared) {
      // The next station's first read finds the journal and replays it.
      std::string replay;
      EXPECT_EQ(RunIsamtool({"run", Table(), "--network-mode", "2", "--station", "2"},
                            "key-total 1\n", &replay),
                0);
      EXPECT_EQ(replay.rfind("ok ", 0), 0u) << replay;
    }
    EXPECT_EQ(Check(), "ok\n");
    // The change in flight when the kill came may or may not have landed.
    std::set<std::pair<std::string, int>> found = Entries();
    if (found != model && done < changes.size()) {
      std::set<std::pair<std::string, int>> with_next = model;
      if (changes[done].first == 'i') with_next.insert(changes[done].second);
      if (changes[done].first == 'r') with_next.erase(changes[done].second);
      EXPECT_EQ(found, with_next);
    } else {
      EXPECT_EQ(found, model);
    }
    model = found;
  }
  std::cout << "[ crashes  ] " << kRounds << " kills, " << journals_left
            << " left a journal to replay\n";
}

}  // namespace
}  // namespace locking_testing

#endif  // WC_ISAMTOOL_PATH
