// The programs in a real terminal, as a person sees them.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixture_installation.h"
#include "tests/support/tmux_session.h"

namespace {

using console_testing::TmuxSession;

const std::string kTallyrep = WC_TALLYREP_PATH;
const std::string kRestamp = WC_RESTAMP_PATH;
const std::string kPlatter = WC_PLATTER_PATH;

// The index of the first line holding `text`, or -1.
int Find(const std::vector<std::string>& lines, const std::string& text) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

std::string At(const std::vector<std::string>& lines, int index) {
  if (index < 0 || index >= static_cast<int>(lines.size()))
    return "<no line " + std::to_string(index) + ">";
  return lines[static_cast<std::size_t>(index)];
}

TEST(TerminalTest, UsageScreenWaitsForAKeyAndTheShellComesBackBelowIt) {
  SKIP_WITHOUT_TMUX();
  testing_support::TempDir dir;
  TmuxSession tmux(80, 25, dir.path());
  tmux.Type(kTallyrep + " /?; echo EXIT=$?");
  ASSERT_TRUE(tmux.WaitFor("Press Any Key to Exit..."));

  std::vector<std::string> screen = tmux.Screen();
  ASSERT_GE(screen.size(), 8u);
  EXPECT_EQ(screen[0], "");  // the screen was cleared, the shell's lines are gone
  EXPECT_EQ(screen[1], " TALLYREP");
  EXPECT_EQ(screen[2], "   - Produce a summary report showing the number of files and");
  EXPECT_EQ(screen[5], "     created in the current directory.");
  EXPECT_EQ(screen[6], "");
  EXPECT_EQ(screen[7], "Press Any Key to Exit...");
  EXPECT_EQ(Find(screen, "EXIT="), -1) << "still waiting";

  tmux.SendKey("x");
  ASSERT_TRUE(tmux.WaitFor("EXIT=0"));
  screen = tmux.Screen();
  EXPECT_EQ(screen[7], "Press Any Key to Exit...");  // the last screen stays
  EXPECT_EQ(screen[8], "EXIT=0");
  // The key did not reach the shell, and its input mode is back to normal.
  tmux.Type("stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo | tr '\\n' ' '; echo");
  EXPECT_TRUE(tmux.WaitFor("icanon echo"));
}

TEST(TerminalTest, EscAloneEndsTheWait) {
  SKIP_WITHOUT_TMUX();
  testing_support::TempDir dir;
  TmuxSession tmux(80, 25, dir.path());
  tmux.Type(kRestamp + "; echo EXIT=$?");
  ASSERT_TRUE(tmux.WaitFor("Press Any Key to Exit..."));
  tmux.SendKey("Escape");
  EXPECT_TRUE(tmux.WaitFor("EXIT=0"));
}

TEST(TerminalTest, CtrlCIsCtrlBreak) {
  SKIP_WITHOUT_TMUX();
  testing_support::TempDir dir;
  TmuxSession tmux(80, 25, dir.path());
  tmux.Type(kPlatter + " x; echo EXIT=$?");
  ASSERT_TRUE(tmux.WaitFor("Press Any Key to Exit..."));
  tmux.SendKey("C-c");
  ASSERT_TRUE(tmux.WaitFor("EXIT=255"));
  std::vector<std::string> screen = tmux.Screen();
  int exit_line = Find(screen, "EXIT=255");
  // Written at the cursor, after the prompt, with a line end.
  EXPECT_EQ(At(screen, exit_line - 1), "Press Any Key to Exit...^C");
}

TEST(TerminalTest, StartUpMessagesAppearWhereTheShellLeftTheCursor) {
  SKIP_WITHOUT_TMUX();
  testing_support::TempDir dir;
  TmuxSession tmux(80, 25, dir.path());
  tmux.Type("clear; echo first; echo second; " + kPlatter + "; echo EXIT=$?");
  ASSERT_TRUE(tmux.WaitFor("EXIT=1"));
  std::vector<std::string> screen = tmux.Screen();
  int line = Find(screen, "second");
  ASSERT_GE(line, 0);
  EXPECT_EQ(At(screen, line - 1), "first");
  EXPECT_EQ(At(screen, line + 1), "Unable to Open MAKEWILD.DAT.");
  // Below it, once the terminal is given back, the line on standard error.
  EXPECT_EQ(At(screen, line + 2).rfind("platter: MAKEWILD.DAT was not found: WCHOME is not set", 0),
            0u)
      << At(screen, line + 2);
  EXPECT_GT(Find(screen, "EXIT=1"), line + 2);
}

TEST(TerminalTest, ATerminatingSignalGivesTheTerminalBack) {
  SKIP_WITHOUT_TMUX();
  testing_support::TempDir dir;
  TmuxSession tmux(80, 25, dir.path());
  tmux.Type("echo SHELL=$((1000000 + $$))");  // the typed line shows no number
  ASSERT_TRUE(tmux.WaitFor("SHELL=1"));
  std::string shell = std::to_string(
      std::stoi(At(tmux.Screen(), Find(tmux.Screen(), "SHELL=1")).substr(6)) - 1000000);
  // A plain sh between, because an interactive bash would put the terminal
  // modes back itself after a job that a signal ended.
  tmux.Type("sh -c '" + kTallyrep +
            " x; echo EXIT=$?; stty -a | tr \" \" \"\\n\" | grep -x -e icanon -e echo | tr "
            "\"\\n\" \" \"; echo'");
  ASSERT_TRUE(tmux.WaitFor("Press Any Key to Exit..."));

  auto only_child = [](const std::string& pid) {
    std::ifstream children("/proc/" + pid + "/task/" + pid + "/children");
    std::string child;
    children >> child;
    return child;
  };
  std::string sh = only_child(shell);
  ASSERT_FALSE(sh.empty());
  std::string program = only_child(sh);
  ASSERT_FALSE(program.empty());
  ASSERT_EQ(kill(std::stoi(program), SIGTERM), 0);
  ASSERT_TRUE(tmux.WaitFor("EXIT=143"));
  EXPECT_TRUE(tmux.WaitFor("icanon echo")) << [&] {
    std::string all;
    for (auto& l : tmux.Screen()) all += l + "\n";
    return all;
  }();
  EXPECT_EQ(tmux.Display("#{cursor_flag}"), "1");  // the cursor is visible again
}

TEST(TerminalTest, PlatterTableWaitsForAKeyAtItsPrompt) {
  SKIP_WITHOUT_TMUX();
  startup_testing::FixtureInstallation host;
  host.config().SetFileDbPath("C:\\WC40\\");  // an empty database is created there
  host.WriteAll();
  TmuxSession tmux(80, 25, host.dir().path());
  tmux.Type("clear; DOSDRIVE_C=" + host.dir().path() + " WCHOME='C:\\WC40' " + kPlatter +
            "; echo EXIT=$?");
  ASSERT_TRUE(tmux.WaitFor("Press Any Key to Exit..."));
  std::vector<std::string> screen = tmux.Screen();
  EXPECT_EQ(At(screen, 0), std::string(33, ' ') + " Platter 4.00");  // from column 34
  EXPECT_EQ(At(screen, 4),
            " Drive  #Files    Total Size    Tot DL   Drive  #Files    Total Size    Tot DL");
  EXPECT_EQ(At(screen, 7), "    A:                                      O:");
  EXPECT_EQ(At(screen, 24), std::string(27, ' ') + "Press Any Key to Exit...");
  EXPECT_EQ(tmux.Display("#{cursor_flag}"), "0") << "the cursor is hidden while the table is up";
  EXPECT_EQ(Find(screen, "EXIT="), -1);

  tmux.SendKey("Space");
  ASSERT_TRUE(tmux.WaitFor("EXIT=0"));
  EXPECT_EQ(tmux.Display("#{cursor_flag}"), "1");
}

struct FrameCase {
  const char* name;
  const char* extra_environment;
  const char* title_attributes;  // what capture-pane shows for the bars
  bool window_coloured;          // the output window shows blue
};
void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }

class TerminalFrameTest : public testing::TestWithParam<FrameCase> {};

TEST_P(TerminalFrameTest, TallyrepFrameAsAPersonSeesIt) {
  SKIP_WITHOUT_TMUX();
  startup_testing::FixtureInstallation host;
  host.WriteAll();
  TmuxSession tmux(80, 25, host.dir().path());
  // The program ends right after painting (its database cannot be opened);
  // the frame stays on the screen and the prompt comes below it.
  tmux.Type(std::string("clear; ") + GetParam().extra_environment + " DOSDRIVE_C=" +
            host.dir().path() + " WCHOME='C:\\WC40' " + kTallyrep + "; echo EXIT=$?");
  ASSERT_TRUE(tmux.WaitFor("EXIT=1"));

  std::vector<std::string> lines = tmux.ScreenWithHistory();
  int title = Find(lines, "Tallyrep 4.00");
  ASSERT_GE(title, 0);
  EXPECT_EQ(At(lines, title), std::string(32, ' ') + " Tallyrep 4.00");  // from column 33
  EXPECT_EQ(
      At(lines, title + 3), "       Progress: " + [] {
        std::string track;
        for (int i = 0; i < 45; ++i) track += "\u2592";  // B1h, the light shade
        return track;
      }() + "    0.0%");
  EXPECT_EQ(At(lines, title + 7), "Unable to initialize File Database.");
  EXPECT_EQ(At(lines, title + 24), std::string(28, ' ') + "Press Esc to Cancel...");
  // What Linux answered comes on standard error below the frame, once the
  // terminal is given back, then the prompt.
  EXPECT_EQ(At(lines, title + 25).rfind("tallyrep: cannot open C:\\NOWHERE\\ALLFILES.DAT", 0), 0u)
      << At(lines, title + 25);
  EXPECT_GT(Find(lines, "EXIT=1"), title + 25);

  // Colours: the title and status bars black on light grey (reverse on a
  // monochrome display), the output window in its own colours.
  // Wait for the cleared screen first, so that the first run's frame cannot
  // be mistaken for the second one's; then for the message, drawn last.
  tmux.Type("clear; echo CLEAR''ED");
  ASSERT_TRUE(tmux.WaitFor("CLEARED"));
  tmux.Type(std::string(GetParam().extra_environment) + " DOSDRIVE_C=" + host.dir().path() +
            " WCHOME='C:\\WC40' " + kTallyrep + "; sleep 5");
  ASSERT_TRUE(tmux.WaitFor("Unable to initialize File Database."));
  std::vector<std::string> colours = tmux.ScreenWithAttributes();
  int status = Find(colours, "Press Esc to Cancel...");
  int message = Find(colours, "Unable to initialize File Database.");
  ASSERT_GE(status, 0);
  ASSERT_GE(message, 0);
  EXPECT_NE(At(colours, status).find(GetParam().title_attributes), std::string::npos)
      << At(colours, status);
  bool blue = At(colours, message).find("\x1b[44m") != std::string::npos;
  EXPECT_EQ(blue, GetParam().window_coloured) << At(colours, message);
  EXPECT_EQ(At(colours, message).find("\x1b[47m"), std::string::npos) << At(colours, message);
}

INSTANTIATE_TEST_SUITE_P(Displays, TerminalFrameTest,
                         testing::Values(FrameCase{"colour", "", "\x1b[30m\x1b[47m", true},
                                         FrameCase{"monochrome", "NO_COLOR=1", "\x1b[7m", false}),
                         [](const testing::TestParamInfo<FrameCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
