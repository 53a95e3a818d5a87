// The programs in a real terminal (tmux) on demo installations, read back
// from the screen as a person sees them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace {

using console_testing::TmuxSession;

constexpr int kLargeDemoFiles = 10000;

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

std::string Row(const std::vector<std::string>& screen, std::size_t index) {
  return index < screen.size() ? screen[index] : "<no row " + std::to_string(index) + ">";
}

// A number as the reports print it ("  1,234" gives 1234); -1 without digits.
long Number(const std::string& text) {
  long value = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') value = (value < 0 ? 0 : value * 10) + (c - '0');
  }
  return value;
}

// Whether process `pid` holds a file open whose path ends in `suffix`.
bool HoldsOpen(pid_t pid, const std::string& suffix) {
  std::error_code error;
  std::filesystem::directory_iterator fds("/proc/" + std::to_string(pid) + "/fd", error);
  for (const auto& fd : fds) {
    std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (target.ends_with(suffix)) return true;
  }
  return false;
}

class DemoTerminalTest : public testing::Test {
 protected:
  // One large demo for the suite: building it is the slow part.
  static void SetUpTestSuite() {
    if (!TmuxSession::Available()) return;
    large_ = new testing_support::TempDir;
    auto run = startup_testing::RunProgram(
        WC_MKDEMO_PATH, {"demo", "--files", std::to_string(kLargeDemoFiles)}, large_->path());
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }
  static void TearDownTestSuite() {
    delete large_;
    large_ = nullptr;
  }

  // Each test's terminal, in the demo's directory with its environment.
  void SetUp() override {
    SKIP_WITHOUT_TMUX();
    ASSERT_NE(large_, nullptr);
    tmux_ = std::make_unique<TmuxSession>(80, 25, large_->Join("demo"));
    // Without job control, so that a program stopped and continued by the
    // test stays in the foreground with the terminal.
    tmux_->Type("set +m; . ./DEMO.ENV");
  }

  // Starts `program` so that its process id lands in PID (the shell execs it).
  static void StartWithPid(TmuxSession& tmux, const std::string& program) {
    tmux.Type("sh -c 'echo $$ > PID; exec " + program + "'; echo EXIT=$?");
  }

  // A program that a failed test left stopped goes on, so that it ends with
  // its terminal.
  void TearDown() override {
    if (pid_ > 0) kill(pid_, SIGCONT);
  }

  pid_t ReadPid(const testing_support::TempDir& dir) {
    for (int i = 0; i < 200; ++i) {
      std::string text = dir.ReadFile("demo/PID");
      if (!text.empty() && text.back() == '\n') return pid_ = static_cast<pid_t>(std::stol(text));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }

  // Lets the program run in slices of a few milliseconds until `ready` holds
  // for the screen; the program is then stopped (SIGSTOP), however fast it
  // is. False after twenty seconds.
  template <typename Ready>
  static bool RunUntil(TmuxSession& tmux, pid_t pid, Ready ready) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    kill(pid, SIGSTOP);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ready(tmux.Screen())) return true;
      kill(pid, SIGCONT);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      kill(pid, SIGSTOP);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // output reaches the terminal
    }
    kill(pid, SIGCONT);
    return false;
  }

  // Types Esc while the program is stopped, then lets it go on: the key is
  // read by its next cancel poll.
  static void EscWhileStopped(TmuxSession& tmux, pid_t pid) {
    tmux.SendKey("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(pid, SIGCONT);
  }

  static testing_support::TempDir* large_;
  std::unique_ptr<TmuxSession> tmux_;
  pid_t pid_ = 0;
};

testing_support::TempDir* DemoTerminalTest::large_ = nullptr;

TEST_F(DemoTerminalTest, TallyrepFrameProgressAndFinalScreen) {
  StartWithPid(*tmux_, WC_TALLYREP_PATH);
  pid_t pid = ReadPid(*large_);
  ASSERT_GT(pid, 0);

  // The bar on its way: some cells, not all of them, and a percentage below 100.
  std::vector<std::string> screen;
  ASSERT_TRUE(RunUntil(*tmux_, pid, [&screen](const std::vector<std::string>& now) {
    screen = now;
    int cells = Count(Row(now, 3), "▓");
    return cells >= 3 && cells < 40;
  }));
  kill(pid, SIGCONT);
  std::string progress = Row(screen, 3);
  EXPECT_EQ(progress.substr(0, 17), "       Progress: ");
  EXPECT_EQ(Count(progress, "▓") + Count(progress, "▒"), 45) << progress;
  EXPECT_LT(Number(progress.substr(progress.rfind(' '))), 1000)
      << progress;  // tenths of a per cent
  EXPECT_NE(Row(screen, 0).find("Tallyrep 4.00"), std::string::npos) << Row(screen, 0);
  EXPECT_EQ(Row(screen, 24), std::string(28, ' ') + "Press Esc to Cancel...");

  ASSERT_TRUE(tmux_->WaitFor("EXIT=0", std::chrono::seconds(30)));
  screen = tmux_->Screen();
  // The final screen stays: a full bar at exactly 100.0% and the report in
  // the output window, the shell's prompt below it.
  int total_row = -1;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (screen[i].find("TOTAL:") != std::string::npos) total_row = static_cast<int>(i);
  }
  ASSERT_GE(total_row, 0);
  EXPECT_EQ(Number(Row(screen, static_cast<std::size_t>(total_row)).substr(42, 7)),
            kLargeDemoFiles);
  int progress_row = -1;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (screen[i].find("Progress: ") != std::string::npos) progress_row = static_cast<int>(i);
  }
  ASSERT_GE(progress_row, 0);
  progress = Row(screen, static_cast<std::size_t>(progress_row));
  EXPECT_EQ(
      progress, "       Progress: " + [] {
        std::string bar;
        for (int i = 0; i < 45; ++i) bar += "▓";
        return bar;
      }() + "  100.0%");
}

TEST_F(DemoTerminalTest, TallyrepEscWritesWhatWasCounted) {
  tmux_->Type("rm -f TALLYREP.TXT");
  StartWithPid(*tmux_, WC_TALLYREP_PATH);
  pid_t pid = ReadPid(*large_);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(RunUntil(*tmux_, pid, [](const std::vector<std::string>& screen) {
    return Count(Row(screen, 3), "▓") >= 2;
  }));
  EscWhileStopped(*tmux_, pid);
  ASSERT_TRUE(tmux_->WaitFor("EXIT=0", std::chrono::seconds(30)));

  // The report holds the areas reached and a total of what was counted.
  std::string report = large_->ReadFile("demo/TALLYREP.TXT");
  std::size_t total_at = report.find("TOTAL:");
  ASSERT_NE(total_at, std::string::npos) << report;
  std::size_t line_start = report.rfind('\n', total_at) + 1;
  long total = Number(report.substr(line_start + 42, 7));
  EXPECT_GT(total, 0);
  EXPECT_LT(total, kLargeDemoFiles);
  long sum = 0;
  for (std::size_t at = 0; at < line_start;) {
    std::size_t end = report.find("\r\n", at);
    std::string line = report.substr(at, end - at);
    at = end + 2;
    // An area line: its area number in columns 2 to 6.
    if (line.size() >= 49 && Number(line.substr(1, 5)) > 0) sum += Number(line.substr(42, 7));
  }
  EXPECT_EQ(sum, total) << report;
}

TEST_F(DemoTerminalTest, PlatterTableAndItsPrompt) {
  tmux_->Type(std::string(WC_PLATTER_PATH) + "; echo EXIT=$?");
  ASSERT_TRUE(tmux_->WaitFor("Press Any Key to Exit...", std::chrono::seconds(30)));
  std::vector<std::string> screen = tmux_->Screen();
  EXPECT_NE(Row(screen, 0).find("Platter 4.00"), std::string::npos) << Row(screen, 0);
  EXPECT_EQ(Row(screen, 4),
            " Drive  #Files    Total Size    Tot DL   Drive  #Files    Total Size    Tot DL");
  EXPECT_EQ(Row(screen, 5),
            " -----  ------   ------------   ------   -----  ------   ------------   ------");
  EXPECT_EQ(Row(screen, 6).substr(0, 6), " None:");
  EXPECT_GT(Number(Row(screen, 6).substr(6, 9)), 0) << Row(screen, 6);
  EXPECT_EQ(Row(screen, 7), "    A:                                      O:");  // no files on A:
  EXPECT_GT(Number(Row(screen, 9).substr(6, 9)), 0) << Row(screen, 9);          // C:
  EXPECT_EQ(Row(screen, 24), "                           Press Any Key to Exit...");

  tmux_->SendKey("x");
  ASSERT_TRUE(tmux_->WaitFor("EXIT=0"));
  std::string report = large_->ReadFile("demo/PLATTER.TXT");
  EXPECT_NE(report.find("      None:  "), std::string::npos) << report;
  EXPECT_NE(report.find("         C:  "), std::string::npos) << report;
}

TEST_F(DemoTerminalTest, EscCancelsPlatterMidWalk) {
  StartWithPid(*tmux_, WC_PLATTER_PATH);
  pid_t pid = ReadPid(*large_);
  ASSERT_GT(pid, 0);
  // The walk is under way once the "None:" row shows a count.
  ASSERT_TRUE(RunUntil(*tmux_, pid, [](const std::vector<std::string>& screen) {
    return Row(screen, 6).starts_with(" None:") && Number(Row(screen, 6).substr(6, 9)) > 0;
  }));
  EscWhileStopped(*tmux_, pid);
  ASSERT_TRUE(tmux_->WaitFor("Press Any Key to Exit...", std::chrono::seconds(30)));
  tmux_->SendKey("x");
  ASSERT_TRUE(tmux_->WaitFor("EXIT=0"));

  // The report holds the counts so far: fewer files than the database has.
  std::string report = large_->ReadFile("demo/PLATTER.TXT");
  long files = 0;
  for (std::size_t at = report.find(":  "); at != std::string::npos;
       at = report.find(":  ", at + 1)) {
    files += Number(report.substr(at + 3, 7));
  }
  EXPECT_GT(files, 0) << report;
  EXPECT_LT(files, kLargeDemoFiles) << report;
}

// A terminal of fewer than 25 rows gets the frame laid out for the rows it
// has: the bottom row is on its last row. Below what a program's screen can
// use at all (Tallyrep 9 rows, Platter 21), the program says so on standard
// error and runs in line mode.
TEST_F(DemoTerminalTest, SmallTerminalsShowTheBottomRowOrFallBackToLineMode) {
  struct {
    const char* program;
    int rows;
    bool framed;
  } cases[] = {
      {WC_PLATTER_PATH, 24, true},  {WC_PLATTER_PATH, 21, true}, {WC_PLATTER_PATH, 20, false},
      {WC_TALLYREP_PATH, 24, true}, {WC_TALLYREP_PATH, 9, true}, {WC_TALLYREP_PATH, 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " in " + std::to_string(c.rows) + " rows");
    bool platter = std::string(c.program) == WC_PLATTER_PATH;
    TmuxSession tmux(80, c.rows, large_->Join("demo"));
    tmux.Type("set +m; . ./DEMO.ENV; rm -f ERR PID");
    if (!c.framed) {
      tmux.Type(std::string(c.program) + " 2>ERR; echo EXIT=$?");
      ASSERT_TRUE(tmux.WaitFor("EXIT=0", std::chrono::seconds(30)));
      std::string notice = large_->ReadFile("demo/ERR");
      EXPECT_NE(notice.find("the terminal has " + std::to_string(c.rows) + " rows"),
                std::string::npos)
          << notice;
      EXPECT_EQ(Count(notice, "\n"), 1) << notice;
      // Line mode: the report's lines as text, no frame.
      std::vector<std::string> lines = tmux.ScreenWithHistory();
      std::string all;
      for (const std::string& line : lines) all += line + "\n";
      EXPECT_NE(all.find(platter ? "None:" : "TOTAL:"), std::string::npos) << all;
      EXPECT_EQ(all.find("Press"), std::string::npos) << all;
      continue;
    }
    std::vector<std::string> screen;
    if (platter) {
      tmux.Type(std::string(c.program) + "; echo EXIT=$?");
      ASSERT_TRUE(tmux.WaitFor("Press Any Key to Exit...", std::chrono::seconds(30)));
      screen = tmux.Screen();
      EXPECT_EQ(Row(screen, static_cast<std::size_t>(c.rows - 1)),
                "                           Press Any Key to Exit...");
      EXPECT_NE(Row(screen, 19).find("M:"), std::string::npos) << "the table's last row";
      tmux.SendKey("x");
    } else {
      StartWithPid(tmux, c.program);
      pid_t pid = ReadPid(*large_);
      ASSERT_GT(pid, 0);
      std::size_t last = static_cast<std::size_t>(c.rows - 1);
      EXPECT_TRUE(RunUntil(tmux, pid, [&](const std::vector<std::string>& now) {
        screen = now;
        return Row(now, last) == std::string(28, ' ') + "Press Esc to Cancel..." &&
               Count(Row(now, 3), "▓") >= 1;
      })) << Row(screen, last);
      kill(pid, SIGCONT);
      pid_ = 0;
    }
    EXPECT_NE(Row(screen, 0).find("4.00"), std::string::npos) << Row(screen, 0);
    ASSERT_TRUE(tmux.WaitFor("EXIT=0", std::chrono::seconds(30)));
  }
}

// Terminals whose terminfo strings carry padding ($<5> on a VT100) and a
// locale without UTF-8: the padding never reaches the screen, and the bar
// is drawn from the line-drawing set or plain characters, never '?'.
TEST_F(DemoTerminalTest, PaddingAndGlyphsOnOtherTerminalsAndLocales) {
  struct {
    const char* environment;
    const char* done_cell;  // as capture-pane gives it
    bool line_drawing;      // drawn in the line-drawing set (tmux captures its letter)
  } cases[] = {
      {"TERM=vt100", "▓", false},
      {"TERM=vt102 LANG=C", "#", false},  // no solid block in a VT102's line-drawing set
      {"LANG=C", "0", true},              // tmux's own entry has one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    tmux_->Type("clear");
    tmux_->Type(std::string(c.environment) + " " + WC_TALLYREP_PATH + "; echo EXIT=$?");
    ASSERT_TRUE(tmux_->WaitFor("EXIT=0", std::chrono::seconds(30)));
    int titles = 0;
    for (const std::string& line : tmux_->ScreenWithHistory()) {
      EXPECT_EQ(line.find("$<"), std::string::npos) << line;
      titles += Count(line, " Tallyrep 4.00");
    }
    EXPECT_GE(titles, 1);
    std::vector<std::string> screen = tmux_->Screen();
    int progress_row = -1;
    for (std::size_t i = 0; i < screen.size(); ++i) {
      if (screen[i].find("Progress: ") != std::string::npos) progress_row = static_cast<int>(i);
    }
    ASSERT_GE(progress_row, 0);
    std::string progress = Row(screen, static_cast<std::size_t>(progress_row));
    std::string bar;
    for (int i = 0; i < 45; ++i) bar += c.done_cell;
    EXPECT_EQ(progress, "       Progress: " + bar + "  100.0%");
    EXPECT_EQ(progress.find('?'), std::string::npos);
    std::string drawn = Row(tmux_->ScreenWithAttributes(), static_cast<std::size_t>(progress_row));
    EXPECT_EQ(drawn.find("\x0e" + bar) != std::string::npos, c.line_drawing) << drawn;
  }
}

// A resized terminal is drawn again from the screen model: what another
// writer wiped from the terminal comes back.
TEST_F(DemoTerminalTest, AResizedTerminalIsRedrawn) {
  tmux_->Type(std::string(WC_PLATTER_PATH) + "; echo EXIT=$?");
  ASSERT_TRUE(tmux_->WaitFor("Press Any Key to Exit...", std::chrono::seconds(30)));
  std::vector<std::string> before = tmux_->Screen();
  std::string tty = tmux_->Display("#{pane_tty}");
  ASSERT_FALSE(tty.empty());
  {
    std::ofstream wipe(tty);
    wipe << "\x1b[H\x1b[2J" << std::flush;
  }
  for (int i = 0; i < 100 && tmux_->Screen() == before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(Row(tmux_->Screen(), 4), "") << "the wipe reached the terminal";

  tmux_->Resize(90, 25);
  ASSERT_TRUE(tmux_->WaitFor("Platter 4.00"));
  ASSERT_TRUE(tmux_->WaitFor("Press Any Key to Exit..."));
  std::vector<std::string> after = tmux_->Screen();
  for (std::size_t row = 0; row < before.size(); ++row)
    EXPECT_EQ(Row(after, row), Row(before, row)) << "row " << row + 1;
  tmux_->SendKey("x");
  ASSERT_TRUE(tmux_->WaitFor("EXIT=0"));
}

// Restamp gives NODEINFO.DAT back (and stops the engine) before its closing
// pause, not after it.
TEST_F(DemoTerminalTest, RestampStopsTheHostBeforeItsClosingPause) {
  StartWithPid(*tmux_, std::string(WC_RESTAMP_PATH) + " NOSUCH.ZIP");
  pid_t pid = ReadPid(*large_);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(RunUntil(*tmux_, pid, [](const std::vector<std::string>& screen) {
    return Row(screen, 1).starts_with("NOSUCH.ZIP not found in database!");
  }));
  EXPECT_TRUE(HoldsOpen(pid, "/NODEINFO.DAT")) << "held while the names are handled";
  ASSERT_TRUE(RunUntil(*tmux_, pid, [](const std::vector<std::string>& screen) {
    return Row(screen, 24).find("*** Pausing ***") != std::string::npos;
  }));
  EXPECT_FALSE(HoldsOpen(pid, "/NODEINFO.DAT")) << "still held in the closing pause";
  kill(pid, SIGCONT);
  ASSERT_TRUE(tmux_->WaitFor("EXIT=0"));
}

}  // namespace
