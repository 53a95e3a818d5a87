// The programs' mains reach the real file database: a small installation
// with a few records, walked by Tallyrep and Platter and refreshed by Restamp.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/host/file_database.h"
#include "common/host/file_record.h"
#include "engine/engine.h"
#include "tests/support/fixture_installation.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_state.h"

namespace {

using startup_testing::FixtureInstallation;
using startup_testing::RunProgram;

// Adds `record` to the file database of `host` (C:\WC40\ALLFILES).
class DatabaseWiringTest : public testing::Test {
 protected:
  DatabaseWiringTest() {
    host_.config().SetFileDbPath("C:\\WC40\\");
    host_.WriteAll();
    env_ = host_.Environment();
    env_["WCHOME"] = "C:\\WC40";
    // The database is built in this process, whose drive mapping comes from
    // its own environment.
    testing_support::ScopedVariable drive("DOSDRIVE_C", host_.dir().path());
    engine::EngineStart(0, engine::kMinimumBuffersOnly, 0);
    common::FileDatabaseSettings settings;
    settings.file_db_path = "C:\\WC40\\";
    EXPECT_TRUE(common::OpenFileDatabase(settings));
    Add("A.ZIP", 1, 100, "C:\\FILES\\");
    Add("B.ZIP", 1, 200, "C:\\FILES\\");
    Add("C.ZIP", 2, 300, "D:\\CD\\");
    common::CloseFileDatabase();
    engine::EngineStop();
  }

  void Add(const char* name, int16_t area, int32_t size, const char* path) {
    common::FileRecord record;
    record.SetName(name);
    record.SetArea(area);
    record.SetSize(size);
    record.SetPath(path);
    int32_t reference = 0;
    EXPECT_TRUE(common::CurrentFileDatabase()->Add(&reference, record.data())) << name;
  }

  std::string TotalLine() const {
    std::string report = host_.dir().ReadFile("TALLYREP.TXT");
    std::size_t at = report.find("TOTAL:");
    if (at == std::string::npos) return "<no total line>";
    std::size_t start = report.rfind('\n', at) + 1;
    return report.substr(start, report.find('\r', at) - start);
  }

  FixtureInstallation host_;
  std::map<std::string, std::string> env_;
};

TEST_F(DatabaseWiringTest, TallyrepPlatterAndRestampWorkOnTheDatabase) {
  auto run = RunProgram(WC_TALLYREP_PATH, {}, host_.dir().path(), env_);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(TotalLine().substr(42, 7), "      3") << TotalLine();
  EXPECT_EQ(TotalLine().substr(51, 14), "           600") << TotalLine();

  run = RunProgram(WC_PLATTER_PATH, {}, host_.dir().path(), env_);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("         C:        2"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("         D:        1"), std::string::npos) << run.output;

  host_.dir().WriteFile("FILES/A.ZIP", std::string(1234, 'a'));
  run = RunProgram(WC_RESTAMP_PATH, {"a.zip", "NOSUCH.ZIP"}, host_.dir().path(), env_);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "New size of A.ZIP is 1234\nNOSUCH.ZIP not found in database!\n");

  run = RunProgram(WC_TALLYREP_PATH, {}, host_.dir().path(), env_);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(TotalLine().substr(51, 14), "         1,734") << TotalLine();
}

// Ctrl-Break (here SIGINT, as a script's Ctrl-C sends it) while the file
// database is open: the program ends with 255 after "^C", and closing the
// tables at exit reports nothing.
TEST_F(DatabaseWiringTest, CtrlBreakWithTheDatabaseOpenEndsWith255) {
  std::string names;
  for (int i = 0; i < 100000; ++i) names += "F" + std::to_string(i) + ".ZIP\n";
  host_.dir().WriteFile("NAMES.TXT", names);

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  std::vector<std::string> env_strings = {"PATH=/usr/bin:/bin"};
  for (const auto& [name, value] : env_) env_strings.push_back(name + "=" + value);
  pid_t child = fork();
  if (child == 0) {
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    if (chdir(host_.dir().path().c_str()) != 0) _exit(126);
    char program[] = WC_RESTAMP_PATH;
    char argument[] = "@NAMES.TXT";
    char* argv[] = {program, argument, nullptr};
    execve(program, argv, envp.data());
    _exit(127);
  }
  close(out[1]);
  std::string output;
  char buffer[4096];
  bool interrupted = false;
  for (;;) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
    // The first message: the database is open and the names are being handled.
    if (!interrupted && output.find('\n') != std::string::npos) {
      kill(child, SIGINT);
      interrupted = true;
    }
  }
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(output.substr(output.size() - 3), "^C\n");
  EXPECT_EQ(output.find("Fatal Error"), std::string::npos) << output.substr(output.size() - 200);
}

}  // namespace
