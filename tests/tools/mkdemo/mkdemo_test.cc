// mkdemo: a complete, sound, deterministic installation that the programs
// can work on.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/frame/host_config.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using startup_testing::RunProgram;

// Paths relative to an installation root, so the same list serves each of the compared trees.
// Drive C is a plain directory named C below that root.
const char* const kTables[] = {"C/WC40/ALLFILES.DAT", "C/WC40/ALLFILES.IX",  "C/WC40/ALLFILES.QX",
                               "C/WC40/FILEAREA.DAT", "C/WC40/MAKEWILD.DAT", "RESTAMP.LST"};

// Three installations are made side by side in one temporary directory. The first two ask for the
// same files, areas and seed in different spellings and must match byte for byte; the third
// changes nothing but the seed, from 7 to 8.
TEST(MkdemoTest, SameSeedSameInstallationOtherSeedOtherContent) {
  testing_support::TempDir dir;
  // "two" is asked for with the other forms of the same options.
  const std::vector<std::vector<std::string>> commands = {
      {"one", "--files", "400", "--areas", "5", "--seed", "7"},
      {"--files=400", "--ar", "5", "--seed=7", "--", "two"},
      {"three", "--files", "400", "--areas", "5", "--seed", "8"}};
  for (const auto& args : commands) {
    auto run = RunProgram(WC_MKDEMO_PATH, args, dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }
  for (const char* table : kTables) {
    std::string one = dir.ReadFile(std::string("one/") + table);
    // Two empty strings would compare equal, so the content has to be there before the comparison
    // below means anything.
    EXPECT_FALSE(one.empty()) << table;
    EXPECT_EQ(one, dir.ReadFile(std::string("two/") + table)) << table;
  }
  EXPECT_NE(dir.ReadFile("one/C/WC40/ALLFILES.DAT"), dir.ReadFile("three/C/WC40/ALLFILES.DAT"));
}

TEST(MkdemoTest, TheInstallationIsSoundAndComplete) {
  testing_support::TempDir dir;
  auto run =
      RunProgram(WC_MKDEMO_PATH,
                 {"demo", "--files", "600", "--areas", "30", "--network-type", "2", "--save-mode"},
                 dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // After C++ escaping the expected text is C:\WC40 with one backslash, and the single quotes keep
  // a shell from interpreting it when the line is evaluated.
  EXPECT_NE(run.output.find("export WCHOME='C:\\WC40'\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("export DOSDRIVE_D='" + dir.path() + "/demo/D'\n"), std::string::npos)
      << run.output;
  std::string env = dir.ReadFile("demo/DEMO.ENV");
  EXPECT_NE(run.output.find(env), std::string::npos);

  std::string bytes = dir.ReadFile("demo/C/WC40/MAKEWILD.DAT");
  // This must be an ASSERT: the copy below writes as many bytes as the file holds into the
  // config's buffer, so a longer file would run past its end and a shorter one would leave fields
  // unfilled.
  ASSERT_EQ(bytes.size(), common::HostConfig::kRecordSize);
  common::HostConfig config;
  std::copy(bytes.begin(), bytes.end(), config.data());
  EXPECT_EQ(config.VersionCharacter(), '4');
  EXPECT_FALSE(config.BoardName().empty());
  EXPECT_EQ(config.FileDbPath().str(), "C:\\WC40\\");
  EXPECT_EQ(config.NodeInfoPath().str(), "C:\\WC40\\");
  EXPECT_EQ(config.NetworkType(), 2);
  // The option --save-mode is given without a value, yet the stored field is expected to hold 2,
  // not 1.
  EXPECT_EQ(config.FileDbSaveMode(), 2);
  EXPECT_EQ(config.FileAreaCount(), 30);
  // One record of 119 bytes per area: 30 areas give 3570 bytes, in step with the area count in
  // MAKEWILD.DAT.
  EXPECT_EQ(dir.ReadFile("demo/C/WC40/FILEAREA.DAT").size(), 30u * 119);
  EXPECT_EQ(dir.ReadFile("demo/C/WC40/NODEINFO.DAT").size() % 241, 0u);

  run = RunProgram(WC_ISAMTOOL_PATH, {"check", dir.Join("demo/C/WC40/ALLFILES"), "--host"},
                   dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
}

// The programs run one after another on the same tree, with the demo directory as working
// directory, so their reports and the response file are found there by bare name.
TEST(MkdemoTest, ProgramsWorkOnTheDemo) {
  testing_support::TempDir dir;
  auto run = RunProgram(WC_MKDEMO_PATH, {"demo", "--files", "800", "--areas", "3"}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::map<std::string, std::string> env = {{"WCHOME", "C:\\WC40"}};
  // Each drive letter maps to its own directory, for example DOSDRIVE_C to demo/C under the
  // temporary directory.
  for (char drive : std::string("CDEFG")) {
    env[std::string("DOSDRIVE_") + drive] = dir.path() + "/demo/" + drive;
  }
  const std::string demo = dir.Join("demo");

  run = RunProgram(WC_TALLYREP_PATH, {}, demo, env);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::string report = dir.ReadFile("demo/TALLYREP.TXT");
  // The total has to equal the --files value given above.
  EXPECT_NE(report.find("TOTAL:          800"), std::string::npos) << report;

  run = RunProgram(WC_PLATTER_PATH, {}, demo, env);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  for (const char* drive : {"None:", "C:", "D:"}) {
    EXPECT_NE(dir.ReadFile("demo/PLATTER.TXT").find(std::string(drive) + "  "), std::string::npos)
        << drive;
  }

  // Most names of the response file are refreshed, the last one is not there.
  run = RunProgram(WC_RESTAMP_PATH, {"@RESTAMP.LST"}, demo, env);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::size_t refreshed = 0;
  // The search resumes one character past the last match, so each occurrence counts once and the
  // loop ends at npos.
  for (std::size_t at = run.output.find("New size of "); at != std::string::npos;
       at = run.output.find("New size of ", at + 1)) {
    ++refreshed;
  }
  EXPECT_GE(refreshed, 5u) << run.output;
  EXPECT_TRUE(run.output.ends_with("NOTHERE.ZIP not found in database!\n")) << run.output;
  // The check is repeated here because the refresh has just worked on the database, and its index
  // must still agree.
  run = RunProgram(WC_ISAMTOOL_PATH, {"check", dir.Join("demo/C/WC40/ALLFILES"), "--host"},
                   dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
}

TEST(MkdemoTest, RefusesBadArgumentsAndAnExistingInstallation) {
  testing_support::TempDir dir;
  for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                {"demo", "--files"},
                                                                {"demo", "--files", "many"},
                                                                {"demo", "--areas", "0"},
                                                                {"demo", "--network-type", "3"},
                                                                {"demo", "other"},
                                                                {"demo", "--colour"}}) {
    auto run = RunProgram(WC_MKDEMO_PATH, args, dir.path());
    EXPECT_EQ(run.exit_code, 2) << testing::PrintToString(args);
  }
  // None of the refused runs may leave an environment file behind, even those that named a valid
  // target before the bad argument.
  EXPECT_EQ(dir.ReadFile("demo/DEMO.ENV"), "");
  // The message names what was wrong.
  for (const auto& [args, message] : std::vector<std::pair<std::string, std::string>>{
           {"demo --colour", "mkdemo: unknown option '--colour'\n"},
           {"demo --save-mode=1", "mkdemo: option '--save-mode' takes no value\n"},
           {"demo --files", "mkdemo: option '--files' needs a value\n"},
           {"demo other", "mkdemo: unexpected argument 'other'\n"}}) {
    // The shell splits the argument string at spaces and 2>&1 merges standard error into the
    // captured output. Only the start is compared, so further text may follow the message.
    auto run = RunProgram("/bin/sh", {"-c", std::string(WC_MKDEMO_PATH) + " " + args + " 2>&1"},
                          dir.path());
    EXPECT_EQ(run.exit_code, 2) << args;
    EXPECT_TRUE(run.output.starts_with(message)) << args << ": " << run.output;
  }
  auto version = RunProgram(WC_MKDEMO_PATH, {"--version"}, dir.path());
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output, std::string("mkdemo (WC file database tools) ") + WC_VERSION + "\n");

  ASSERT_EQ(RunProgram(WC_MKDEMO_PATH, {"demo", "--files", "10"}, dir.path()).exit_code, 0);
  std::string before = dir.ReadFile("demo/C/WC40/ALLFILES.DAT");
  // Asking for 20 files instead of 10 would make an overwrite show up in the data. Refusing an
  // existing target exits with 1, whereas bad arguments exit with 2.
  auto run = RunProgram(WC_MKDEMO_PATH, {"demo", "--files", "20"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(dir.ReadFile("demo/C/WC40/ALLFILES.DAT"), before);
}

}  // namespace
