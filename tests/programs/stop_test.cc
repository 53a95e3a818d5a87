// The programs told to stop (SIGTERM, SIGHUP, SIGQUIT) and the programs
// whose standard output goes away, outside save mode, at several moments of
// a Restamp over a long response file and of a Tallyrep walk. Whatever
// happens, the table opens again afterwards and passes `isamtool check
// --host`, and every record is either untouched or correctly refreshed. A
// stop ends the run at its next safe point with 128 + the signal (an exit,
// not a death by the signal); a lost output lets the run finish its work
// and end with 1; Ctrl-Break (SIGINT) ends it with 255. No temporary report
// file (NAME.$N) is left behind by any of them.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "restamp/dates.h"
#include "tests/programs/host_installation.h"
#include "tests/support/run_program.h"
#include "tests/support/station_process.h"
#include "tests/support/tmux_session.h"

namespace {

using programs_testing::HostInstallation;
using programs_testing::MakeRecord;
using startup_testing::ProgramResult;
using startup_testing::RunningProgram;

constexpr int kAreas = 200;
constexpr int kRecords = 1000;  // five in each area
constexpr int kListPasses = 5;  // the response file names every record this often
constexpr int kStoredSize = 1;
constexpr uint16_t kStoredDate = 34333;  // MakeRecord's

std::string Name(int i) { return "F" + std::to_string(i) + ".ZIP"; }
int AreaOf(int i) { return 1 + i % kAreas; }
int SizeOnDisk(int i) { return i + 2; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The digits of a figure ("1,000" is 1000); -1 when it holds none.
long Figure(const std::string& text) {
  long value = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') value = (value < 0 ? 0 : value * 10) + (c - '0');
  }
  return value;
}

class StopTest : public testing::Test {
 protected:
  // An installation of kRecords records in kAreas areas, each file on disk
  // with a size other than the stored one, and LIST.TXT naming every record
  // kListPasses times.
  void Build(uint8_t network_type) {
    host_ = std::make_unique<HostInstallation>();
    host_->config().SetNetworkType(network_type);
    host_->config().SetFileAreaCount(kAreas);
    std::vector<std::pair<std::string, std::string>> areas;
    for (int area = 1; area <= kAreas; ++area) {
      areas.emplace_back("Area " + std::to_string(area),
                         "C:\\FILES\\A" + std::to_string(area) + "\\");
    }
    host_->SetAreas(areas);
    std::vector<common::FileRecord> records;
    for (int i = 0; i < kRecords; ++i) {
      records.push_back(MakeRecord(Name(i), static_cast<int16_t>(AreaOf(i)), kStoredSize));
      host_->dir().WriteFile("FILES/A" + std::to_string(AreaOf(i)) + "/" + Name(i),
                             std::string(static_cast<std::size_t>(SizeOnDisk(i)), 'x'));
    }
    host_->Build(records);
    std::string list;
    for (int pass = 0; pass < kListPasses; ++pass) {
      for (int i = 0; i < kRecords; ++i) list += Name(i) + "\r\n";
    }
    host_->dir().WriteFile("LIST.TXT", list);
  }

  std::unique_ptr<RunningProgram> Start(const std::string& program,
                                        const std::vector<std::string>& args = {}) {
    return std::make_unique<RunningProgram>(program, args, host_->dir().path(),
                                            host_->Environment());
  }

  std::string Table() const { return host_->dir().Join("WC40/ALLFILES"); }

  void StopWhileTheWriteLockIsHeldElsewhere(const std::string& program,
                                            const std::vector<std::string>& args, std::size_t lines,
                                            ProgramResult* result);

  // The table opens, passes the checker, and holds every record either as
  // it was built or refreshed from its file (its size on disk, today's
  // date). Answers the names of the refreshed records.
  std::set<std::string> ExpectIntact(uint16_t today) {
    std::set<std::string> refreshed;
    std::vector<programs_testing::StoredRecord> records = host_->ReadRecords();
    EXPECT_EQ(records.size(), static_cast<std::size_t>(kRecords)) << "the table does not open";
    // After ReadRecords, whose unshared open and close leave no station's
    // layout behind for the read-only checker.
    EXPECT_EQ(host_->CheckTable(), "");
    for (const auto& stored : records) {
      const common::FileRecord& record = stored.record;
      std::string name = record.Name().str();
      int i = std::stoi(name.substr(1));
      if (record.Size() == kStoredSize && record.Date() == kStoredDate) continue;
      refreshed.insert(name);
      EXPECT_EQ(record.Size(), SizeOnDisk(i)) << name;
      EXPECT_GE(record.Date(), today) << name;
      EXPECT_EQ(record.Area(), AreaOf(i)) << name;
    }
    return refreshed;
  }

  // The names that Restamp's output says were refreshed.
  static std::set<std::string> ShownRefreshed(const std::string& output) {
    std::set<std::string> names;
    for (const std::string& line : Lines(output)) {
      if (!line.starts_with("New size of ")) continue;
      std::string name = line.substr(12, line.find(' ', 12) - 12);
      names.insert(name);
      int i = std::stoi(name.substr(1));
      EXPECT_EQ(line, "New size of " + name + " is " + std::to_string(SizeOnDisk(i)));
    }
    return names;
  }

  std::unique_ptr<HostInstallation> host_;
};

// How a run is interrupted: by a signal, or by closing its output, once it
// has shown `after_lines` lines.
struct Interruption {
  int signal_number;  // 0: the read end of the output pipe is closed
  std::size_t after_lines;
  uint8_t network_type;
};

std::string Describe(const Interruption& c) {
  return (c.signal_number != 0 ? std::string(strsignal(c.signal_number)) : "closed output") +
         " after " + std::to_string(c.after_lines) + " lines, network type " +
         std::to_string(c.network_type);
}

// Starts the run, interrupts it and answers how it ended.
ProgramResult Interrupt(RunningProgram& run, const Interruption& c) {
  EXPECT_TRUE(run.WaitForLines(c.after_lines)) << run.output();
  if (c.signal_number != 0) {
    run.Signal(c.signal_number);
  } else {
    run.CloseOutput();
  }
  return run.Finish();
}

// Runs `program` until it has shown `lines` lines, lets another station
// (a process of its own) take the write lock, and once the output stands
// still (the program waits for the lock) stops it with SIGTERM: it must end
// through its exit path with 128 + SIGTERM, without a fatal report.
void StopTest::StopWhileTheWriteLockIsHeldElsewhere(const std::string& program,
                                                    const std::vector<std::string>& args,
                                                    std::size_t lines, ProgramResult* result) {
  auto run = Start(program, args);
  ASSERT_TRUE(run->WaitForLines(lines)) << run->output();
  testing_support::StationProcess holder(Table(), {"--network-mode", "2", "--station", "9"});
  ASSERT_EQ(holder.Do("lock-write"), "ok");
  run->WaitForQuiet(1500);
  run->Signal(SIGTERM);
  *result = run->Finish();
  EXPECT_EQ(holder.Do("unlock"), "ok");
  EXPECT_EQ(holder.Finish(), 0);

  EXPECT_EQ(result->signal, 0);
  EXPECT_EQ(result->exit_code, 128 + SIGTERM);
  EXPECT_EQ(result->output.find("Fatal Error"), std::string::npos) << result->output;
}

TEST_F(StopTest, RestampOverALongList) {
  const Interruption cases[] = {
      {SIGTERM, 1, 0}, {SIGHUP, 300, 0}, {SIGQUIT, 2000, 2}, {0, 0, 0}, {0, 50, 2},
  };
  for (const Interruption& c : cases) {
    SCOPED_TRACE(Describe(c));
    Build(c.network_type);
    uint16_t today = restamp::TodayDayNumber(*platform::Env::Default());
    auto run = Start(WC_RESTAMP_PATH, {"@LIST.TXT"});
    ProgramResult result = Interrupt(*run, c);
    EXPECT_EQ(result.signal, 0) << "ended by the signal, not through its exit path";
    std::set<std::string> refreshed = ExpectIntact(today);
    if (c.signal_number != 0) {
      EXPECT_EQ(result.exit_code, 128 + c.signal_number);
      // Stopped after the name it was at: every name handled was shown, the
      // last line whole, and the list not finished.
      EXPECT_EQ(refreshed, ShownRefreshed(result.output));
      EXPECT_TRUE(result.output.ends_with("\n"));
      EXPECT_LT(Lines(result.output).size(), static_cast<std::size_t>(kRecords * kListPasses));
    } else {
      // The output is lost, the work is done.
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(refreshed.size(), static_cast<std::size_t>(kRecords));
    }
  }
}

TEST_F(StopTest, TallyrepWalk) {
  const Interruption cases[] = {
      {SIGTERM, 1, 2}, {SIGHUP, 30, 0}, {SIGQUIT, 60, 0}, {0, 0, 0},
      {0, 20, 2},      {SIGINT, 1, 0},  {SIGINT, 40, 2},
  };
  for (const Interruption& c : cases) {
    SCOPED_TRACE(Describe(c));
    Build(c.network_type);
    const std::string previous = "the previous report\r\n";
    host_->dir().WriteFile("TALLYREP.TXT", previous);
    host_->dir().WriteFile("TALLYREP.BBS", previous);
    auto run = Start(WC_TALLYREP_PATH);
    ProgramResult result = Interrupt(*run, c);
    EXPECT_EQ(result.signal, 0) << "ended by the signal, not through its exit path";
    EXPECT_EQ(ExpectIntact(0), std::set<std::string>());
    // The reports are written as TALLYREP.TXT.$1 and TALLYREP.BBS.$1 and
    // renamed when complete: whatever the interruption, none is left.
    for (const auto& entry : std::filesystem::directory_iterator(host_->dir().path())) {
      EXPECT_EQ(entry.path().filename().string().find(".$"), std::string::npos)
          << entry.path() << " was left behind";
    }
    if (c.signal_number == SIGINT) {
      // Ctrl-Break ends the run at once: the previous reports stay.
      EXPECT_EQ(result.exit_code, 255);
      EXPECT_TRUE(result.output.ends_with("^C\n")) << result.output;
      EXPECT_EQ(host_->ReadFile("TALLYREP.TXT"), previous);
      EXPECT_EQ(host_->ReadFile("TALLYREP.BBS"), previous);
      continue;
    }

    // Both reports whole: the head, the areas reached, the rule and a total
    // of what they hold; the same lines in the bulletin.
    std::vector<std::string> report = Lines(host_->ReadFile("TALLYREP.TXT"));
    ASSERT_GE(report.size(), 7u);
    EXPECT_EQ(Lines(host_->ReadFile("TALLYREP.BBS")).size(), report.size());
    const std::string& total_line = report.back();
    ASSERT_NE(total_line.find("TOTAL:"), std::string::npos) << host_->ReadFile("TALLYREP.TXT");
    long total = Figure(total_line.substr(42, 7));
    long sum = 0;
    for (std::size_t i = 5; i + 2 < report.size(); ++i) sum += Figure(report[i].substr(42, 7));
    EXPECT_EQ(sum, total);
    if (c.signal_number != 0) {
      EXPECT_EQ(result.exit_code, 128 + c.signal_number);
      EXPECT_GT(total, 0);
      EXPECT_LT(total, kRecords) << "the walk was not stopped";
      // What the screen showed is the report (in UTF-8 rather than code page 437).
      EXPECT_EQ(Lines(result.output).size(), report.size());
      EXPECT_EQ(Lines(result.output).back(), total_line);
    } else {
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(total, kRecords);
    }
  }
}

// Another station holds the write lock: Restamp waits in its lock retries,
// and a stop then ends the run at once rather than after 50 retries (and
// their fatal report).
TEST_F(StopTest, RestampWaitingForALockHeldElsewhere) {
  Build(2);
  uint16_t today = restamp::TodayDayNumber(*platform::Env::Default());
  // Once no name can be refreshed any more, the output stands still.
  ProgramResult result;
  ASSERT_NO_FATAL_FAILURE(
      StopWhileTheWriteLockIsHeldElsewhere(WC_RESTAMP_PATH, {"@LIST.TXT"}, 100, &result));
  std::set<std::string> refreshed = ExpectIntact(today);
  EXPECT_EQ(refreshed, ShownRefreshed(result.output));
  EXPECT_LT(refreshed.size(), static_cast<std::size_t>(kRecords));
}

// Tallyrep told to stop while it waits for a lock that another station
// holds, in the middle of writing its reports: it ends there, and no
// temporary report is left.
TEST_F(StopTest, TallyrepWaitingForALockHeldElsewhere) {
  Build(2);
  const std::string previous = "the previous report\r\n";
  host_->dir().WriteFile("TALLYREP.TXT", previous);
  host_->dir().WriteFile("TALLYREP.BBS", previous);
  ProgramResult result;
  ASSERT_NO_FATAL_FAILURE(StopWhileTheWriteLockIsHeldElsewhere(WC_TALLYREP_PATH, {}, 10, &result));
  EXPECT_EQ(ExpectIntact(0), std::set<std::string>());
  // The run ends in the wait: its reports were not complete, so the
  // previous ones stay and the temporary files are gone.
  EXPECT_EQ(host_->ReadFile("TALLYREP.TXT"), previous);
  EXPECT_EQ(host_->ReadFile("TALLYREP.BBS"), previous);
  for (const auto& entry : std::filesystem::directory_iterator(host_->dir().path())) {
    EXPECT_EQ(entry.path().filename().string().find(".$"), std::string::npos)
        << entry.path() << " was left behind";
  }
}

// On a terminal: SIGTERM, and a hang-up (the terminal closed under the
// program), while Restamp shows its names with their pauses, and a hang-up
// while it waits for a lock that another station holds.
TEST_F(StopTest, RestampOnATerminal) {
  SKIP_WITHOUT_TMUX();
  struct {
    const char* name;
    uint8_t network_type;
    bool hold_lock;
    std::string awaited;
    int signal_number;  // SIGHUP: the terminal is closed; else sent by process id
  } cases[] = {
      {"SIGTERM during the pauses", 0, false, "New size of ", SIGTERM},
      {"hang-up during the pauses", 0, false, "New size of ", SIGHUP},
      {"hang-up during a lock retry", 2, true, "Lock retry #1", SIGHUP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build(c.network_type);
    uint16_t today = restamp::TodayDayNumber(*platform::Env::Default());
    // Runs the program with SIGHUP at its default and records its process
    // id and exit code; the script itself outlives the hang-up.
    host_->dir().WriteFile("RUN.SH",
                           "trap '' HUP\n"
                           "( trap - HUP; sh -c 'echo $PPID' > PID; exec \"$@\" )\n"
                           "echo $? > RC.NEW && mv RC.NEW RC\n");
    std::unique_ptr<testing_support::StationProcess> holder;
    if (c.hold_lock) {
      holder = std::make_unique<testing_support::StationProcess>(
          Table(), std::vector<std::string>{"--network-mode", "2", "--station", "9"});
      ASSERT_EQ(holder->Do("lock-write"), "ok");
    }
    auto tmux = std::make_unique<console_testing::TmuxSession>(80, 25, host_->dir().path());
    std::string command;
    for (const auto& [name, value] : host_->Environment()) command += name + "='" + value + "' ";
    // In a sanitizer build the leak check at exit stops the program's
    // threads with ptrace; the closed terminal's SIGCONT to the orphaned
    // process group can cancel that stop, and the program then spins in its
    // exit for ever. The check is left out of the runs whose terminal closes.
    if (c.signal_number == SIGHUP) command += "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 ";
    tmux->Type(command + "sh RUN.SH " + WC_RESTAMP_PATH + " @LIST.TXT");
    ASSERT_TRUE(tmux->WaitFor(c.awaited, std::chrono::seconds(30)));
    if (c.signal_number == SIGHUP) {
      tmux.reset();  // the terminal goes away
    } else {
      std::string pid = host_->ReadFile("PID");
      ASSERT_FALSE(pid.empty());
      ASSERT_EQ(kill(std::stoi(pid), c.signal_number), 0);
    }
    std::string rc;
    for (int i = 0; i < 3000 && rc.empty(); ++i) {
      rc = host_->ReadFile("RC");
      if (rc.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(rc, std::to_string(128 + c.signal_number) + "\n");
    if (holder) {
      EXPECT_EQ(holder->Do("unlock"), "ok");
      EXPECT_EQ(holder->Finish(), 0);
    }
    std::set<std::string> refreshed = ExpectIntact(today);
    EXPECT_LT(refreshed.size(), static_cast<std::size_t>(kRecords));
  }
}

}  // namespace
