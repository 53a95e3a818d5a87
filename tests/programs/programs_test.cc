// The three programs run end to end in line mode on small installations.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixture_installation.h"
#include "tests/support/run_program.h"

namespace {

using startup_testing::FixtureInstallation;
using startup_testing::ProgramResult;
using startup_testing::RunProgram;

// The three paths are macros set by the build. They are kept as named strings so that a usage case
// can point at the program it runs.
const std::string kTallyrep = WC_TALLYREP_PATH;
const std::string kRestamp = WC_RESTAMP_PATH;
const std::string kPlatter = WC_PLATTER_PATH;

// Usage screens are compared with the program's whole output, so each blank, line break and the
// closing prompt must match exactly.
const std::string kTallyrepUsage =
    "\n"
    " TALLYREP\n"
    "   - Produce a summary report showing the number of files and\n"
    "     total size of each file category.  Text report is named\n"
    "     TALLYREP.TXT and bulletin is named TALLYREP.BBS.  Both are\n"
    "     created in the current directory.\n"
    "\n"
    "Press Any Key to Exit...\n";
const std::string kRestampUsage =
    "\n"
    " RESTAMP [FILE | @FILE] ...\n"
    "   - Update the date, time, and size in the BBS file database\n"
    "     for each file listed on the command line.  Files preceeded by\n"
    "     @ are response files which contain a list of files, with\n"
    "     one filename per line.\n"
    "\n"
    "Press Any Key to Exit...\n";
const std::string kPlatterUsage =
    "\n"
    " PLATTER\n"
    "   - Generates a screen that shows the number of files and\n"
    "     size of each CDROM in the BBS file database.  Also\n"
    "     creates a summary report named PLATTER.TXT which is put\n"
    "     in the current directory.\n"
    "\n"
    "Press Any Key to Exit...\n";

// Also the second line when the version is refused, which is why two tests below append it to the
// version message.
const std::string kNoConfig = "Unable to Open MAKEWILD.DAT.\n";
// Start-up reports this only after the configuration, the node file and the engine have been dealt
// with, so the tests below read it as proof that those earlier steps went through.
const std::string kNoDatabase = "Unable to initialize File Database.\n";

// Program and usage text are pointers to the constants above, which live as long as the test
// binary; a temporary string here would dangle by the time the case runs.
struct UsageCase {
  const char* name;
  const std::string* program;
  std::vector<std::string> args;
  const std::string* usage;  // null: no usage screen, start-up goes on
};
// Printed by name: GoogleTest would otherwise list the raw bytes of the case.
void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class UsageRuleTest : public testing::TestWithParam<UsageCase> {};

// The empty directory tells the two outcomes apart without an installation: a usage screen ends
// with code 0, while a program that goes past its arguments stops at the missing configuration
// with code 1.
TEST_P(UsageRuleTest, DecidesFromTheArguments) {
  const UsageCase& c = GetParam();
  testing_support::TempDir empty;  // no MAKEWILD.DAT anywhere
  ProgramResult run = RunProgram(*c.program, c.args, empty.path());
  if (c.usage != nullptr) {
    EXPECT_EQ(run.output, *c.usage);
    EXPECT_EQ(run.exit_code, 0);
  } else {
    EXPECT_EQ(run.output, kNoConfig);
    EXPECT_EQ(run.exit_code, 1);
  }
}

// Tallyrep and Platter show usage for any argument at all, even an empty one. Restamp shows it for
// no argument or for "/?" standing alone; "/?" beside another name, "/?x" and "/h" are taken as
// names. The last function supplies the test names, so each must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Programs, UsageRuleTest,
    testing::Values(UsageCase{"tallyrep_any_argument", &kTallyrep, {"x"}, &kTallyrepUsage},
                    UsageCase{"tallyrep_slash_question", &kTallyrep, {"/?"}, &kTallyrepUsage},
                    UsageCase{"tallyrep_empty_argument", &kTallyrep, {""}, &kTallyrepUsage},
                    UsageCase{"tallyrep_no_argument", &kTallyrep, {}, nullptr},
                    UsageCase{"platter_two_arguments", &kPlatter, {"a", "b"}, &kPlatterUsage},
                    UsageCase{"platter_slash_question", &kPlatter, {"/?"}, &kPlatterUsage},
                    UsageCase{"platter_no_argument", &kPlatter, {}, nullptr},
                    UsageCase{"restamp_no_argument", &kRestamp, {}, &kRestampUsage},
                    UsageCase{"restamp_slash_question", &kRestamp, {"/?"}, &kRestampUsage},
                    UsageCase{
                        "restamp_slash_question_among_names", &kRestamp, {"/?", "A.ZIP"}, nullptr},
                    UsageCase{"restamp_slash_h_is_a_name", &kRestamp, {"/h"}, nullptr},
                    UsageCase{"restamp_longer_than_slash_question", &kRestamp, {"/?x"}, nullptr}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// Each program on an installation whose start-up succeeds but whose file
// database cannot be opened.
TEST(StartUpTest, SucceedsThroughWcHomeAndFailsAtTheFileDatabase) {
  FixtureInstallation host;
  host.WriteAll();
  auto env = host.Environment();
  env["WCHOME"] = "C:\\WC40";
  for (const std::string* program : {&kTallyrep, &kPlatter}) {
    ProgramResult run = RunProgram(*program, {}, host.dir().path(), env);
    EXPECT_EQ(run.output, kNoDatabase) << *program;
    EXPECT_EQ(run.exit_code, 1) << *program;
  }
  // Restamp needs a name here, since without arguments it would stop at its usage screen and never
  // reach the database.
  ProgramResult run = RunProgram(kRestamp, {"A.ZIP"}, host.dir().path(), env);
  EXPECT_EQ(run.output, kNoDatabase);
  EXPECT_EQ(run.exit_code, 1);
}

TEST(StartUpTest, WcHomeWithoutTheConfigurationDoesNotFallBackToTheSearch) {
  FixtureInstallation host;
  host.WriteAll();
  // This copy would be found by a search of the current directory, so the failure below shows that
  // a set WCHOME is the one place looked at.
  host.WriteConfig("MAKEWILD.DAT");  // in the current directory too
  auto env = host.Environment();
  env["WCHOME"] = host.dir().Join("nothing-here");
  ProgramResult run = RunProgram(kTallyrep, {}, host.dir().path(), env);
  EXPECT_EQ(run.output, kNoConfig);
  EXPECT_EQ(run.exit_code, 1);
}

TEST(StartUpTest, FindsTheConfigurationInTheCurrentDirectory) {
  FixtureInstallation host;
  host.WriteAll();
  host.WriteConfig("WC40/MAKEWILD.DAT");
  // WCHOME is not added here; the program is started inside WC40, where the configuration lies.
  ProgramResult run = RunProgram(kPlatter, {}, host.dir().Join("WC40"), host.Environment());
  EXPECT_EQ(run.output, kNoDatabase);
  EXPECT_EQ(run.exit_code, 1);
}

TEST(StartUpTest, FindsTheConfigurationThroughPath) {
  FixtureInstallation host;
  host.WriteAll();
  // An empty working directory, so the current directory cannot supply the configuration and only
  // PATH can.
  std::filesystem::create_directories(host.dir().Join("work"));
  auto env = host.Environment();
  // An empty entry and a directory that does not exist come before the right one; the search has
  // to get past both.
  env["PATH"] = "/usr/bin::/nonexistent:" + host.dir().Join("WC40");
  ProgramResult run = RunProgram(kTallyrep, {}, host.dir().Join("work"), env);
  EXPECT_EQ(run.output, kNoDatabase);
  EXPECT_EQ(run.exit_code, 1);

  // The counterpart: with WC40 gone from PATH the same run finds nothing, so the first result did
  // come from PATH.
  env["PATH"] = "/usr/bin:/nonexistent";
  run = RunProgram(kTallyrep, {}, host.dir().Join("work"), env);
  EXPECT_EQ(run.output, kNoConfig);
}

TEST(StartUpTest, RefusesAnotherVersionWithBothLines) {
  FixtureInstallation host;
  // Set before WriteAll so that the written configuration carries it.
  host.config().SetVersion("3.20");
  host.WriteAll();
  auto env = host.Environment();
  env["WCHOME"] = "C:\\WC40";
  ProgramResult run = RunProgram(kRestamp, {"A.ZIP"}, host.dir().path(), env);
  EXPECT_EQ(run.output, "Only compatible with Version 4.x of the BBS.\n" + kNoConfig);
  EXPECT_EQ(run.exit_code, 1);
}

TEST(StartUpTest, AShortConfigurationCannotBeOpened) {
  // The version is judged before the length: 2 bytes already hold the version character and give
  // only the open failure, while 0 bytes give the version refusal first. A complete file is 4561
  // bytes.
  struct {
    std::size_t length;
    std::string output;
  } cases[] = {
      {4560, kNoConfig},  // one byte short; the version is 4
      {2, kNoConfig},     // the version character is there
      {0, "Only compatible with Version 4.x of the BBS.\n" + kNoConfig},  // no version at all
  };
  for (const auto& c : cases) {
    // A fresh installation for each length, so no case sees the file cut by the one before.
    FixtureInstallation host;
    host.WriteAll();
    host.WriteConfig("WC40/MAKEWILD.DAT", c.length);
    auto env = host.Environment();
    env["WCHOME"] = "C:\\WC40";
    ProgramResult run = RunProgram(kTallyrep, {}, host.dir().path(), env);
    EXPECT_EQ(run.output, c.output) << c.length;
    EXPECT_EQ(run.exit_code, 1) << c.length;
  }
}

TEST(StartUpTest, AMissingNodeFileIsAFatalReport) {
  FixtureInstallation host;
  // Only the configuration is written, not the whole set, which leaves NODEINFO.DAT missing from
  // an existing directory: DOS code 2, file not found.
  host.WriteConfig("WC40/MAKEWILD.DAT");
  auto env = host.Environment();
  env["WCHOME"] = "C:\\WC40";
  ProgramResult run = RunProgram(kPlatter, {}, host.dir().path(), env);
  EXPECT_EQ(run.output, "Fatal Error - Error opening file C:\\WC40\\NODEINFO.DAT Code - 2\n");
  EXPECT_EQ(run.exit_code, 1);

  // Now the directory itself is missing, which DOS reports as code 3, path not found. The
  // configuration is written again because the program reads the path from the file.
  host.config().SetNodeInfoPath("C:\\MISSING\\");
  host.WriteConfig("WC40/MAKEWILD.DAT");
  run = RunProgram(kPlatter, {}, host.dir().path(), env);
  EXPECT_EQ(run.output, "Fatal Error - Error opening file C:\\MISSING\\NODEINFO.DAT Code - 3\n");
  EXPECT_EQ(run.exit_code, 1);
}

TEST(StartUpTest, AnUnknownNetworkTypeCannotStartTheEngine) {
  FixtureInstallation host;
  // The engine's message appears in place of the database one, so the engine is started before the
  // file database is opened.
  host.config().SetNetworkType(7);
  host.WriteAll();
  auto env = host.Environment();
  env["WCHOME"] = "C:\\WC40";
  ProgramResult run = RunProgram(kTallyrep, {}, host.dir().path(), env);
  EXPECT_EQ(run.output, "Unable to Initialize ISAM engine.\n");
  EXPECT_EQ(run.exit_code, 1);
}

TEST(StartUpTest, AnyNodeNumberFormLetsStartUpGoOn) {
  FixtureInstallation host;
  host.WriteAll();
  // Decimal, padded with blanks, three hexadecimal spellings, no number, empty, and 70000, which
  // is above the 16-bit limit of 65535. The test shows only that none of them stops start-up, not
  // which station number results.
  for (const char* node : {"5", " 5 ", "10H", "0x10", "$10", "abc", "", "70000"}) {
    auto env = host.Environment();
    env["WCHOME"] = "C:\\WC40";
    env["WCNODEID"] = node;
    ProgramResult run = RunProgram(kTallyrep, {}, host.dir().path(), env);
    EXPECT_EQ(run.output, kNoDatabase) << "WCNODEID=" << node;
  }
}

}  // namespace
