// The whole run on the program's console (a test console), with the host's
// configuration and area catalogue.
#include "tallyrep/run_report.h"

#include <gtest/gtest.h>

#include "common/frame/area_record.h"
#include "common/frame/host_config.h"
#include "common/frame/staged_file.h"
#include "tests/support/console_fixture.h"
#include "tests/support/fake_program.h"
#include "tests/support/memory_env.h"

namespace tallyrep {
namespace {

using testing_support::FakeProgram;
using testing_support::MakeFileRecord;

// Prepares what a run takes from process-wide state: the host configuration, the home directory
// and the current attribute. The destructor puts a default configuration back, so that the board
// name and area count do not reach later tests in the same process.
class RunReportTest : public ::testing::Test {
 protected:
  RunReportTest() : console(25, platform::Display::kColor) {
    common::HostConfig& config = common::MutableHostConfig();
    config.SetBoardName("Board");
    config.SetFileAreaCount(2);
    common::SetHomeDir("C:\\WC\\");
    common::AreaRecord area;
    area.SetName("Games");
    // The catalogue file is raw area records one after another. The same record twice gives areas
    // 1 and 2 the same name, which is why both lines of the report say Games.
    std::string catalogue(area.bytes().begin(), area.bytes().end());
    env.PutFile("C:\\WC\\FILEAREA.DAT", catalogue + catalogue);
    // A known starting attribute lets the tests check that it is in force again after the run.
    platform::SetCurrentAttribute(0x07);
  }
  ~RunReportTest() override { common::MutableHostConfig() = common::HostConfig(); }

  // The run on the console and the catalogue of `env`, over `database`.
  ReportResult Run(FakeProgram& database) {
    testing_support::ConsoleOverFake services(env, database);
    return RunReport({env, common::TheHostConfig(), services, 0x07});
  }

  console_testing::ScopedConsole console;
  testing_support::MemoryEnv env;
};

TEST_F(RunReportTest, FrameProgressAndEcho) {
  FakeProgram walk({MakeFileRecord(1, 100, 1), MakeFileRecord(1, 200, 0), MakeFileRecord(3, 1, 1),
                    MakeFileRecord(2, 300, 5)});
  EXPECT_EQ(Run(walk), ReportResult::kDone);
  EXPECT_EQ(console.Text(1, 34, 13), "Tallyrep 4.00");
  EXPECT_EQ(console.Text(4, 8, 10), "Progress: ");
  // Three of four entries counted (area 3 is beyond FileAreaCount).
  EXPECT_EQ(console.Text(4, 18, 45), std::string(33, '\xB2') + std::string(12, '\xB1'));
  // The bar is cut to whole cells, 3 * 45 / 4 = 33.75 giving 33, while the percentage is exact.
  EXPECT_EQ(console.Text(4, 65, 6), " 75.0%");
  EXPECT_TRUE(console.RowHasAttribute(7, 0x70));
  // The report starts at row 8 with its empty line, so the title is in row 9, the areas in rows 13
  // and 14, and the total in row 16 after a rule.
  EXPECT_EQ(console.Text(9, 1, 30), " Board" + std::string(24, ' '));
  EXPECT_EQ(console.Text(13, 1, 38), "     1  Games" + std::string(25, ' '));
  EXPECT_EQ(console.Text(14, 1, 13), "     2  Games");
  EXPECT_EQ(console.Text(16, 31, 6), "TOTAL:");
  EXPECT_EQ(console.AttributeAt(16, 31), 0x1F);
  EXPECT_EQ(walk.closes, 1);
  EXPECT_TRUE(console.console().cursor_visible());
  EXPECT_EQ(platform::CurrentAttribute(), 0x07);
  EXPECT_NE(env.FileBytes("TALLYREP.TXT").find("     2  Games"), std::string::npos);
}

TEST_F(RunReportTest, DatabaseThatCannotBeOpened) {
  FakeProgram walk({MakeFileRecord(1, 100, 1)});
  walk.open_result = false;
  EXPECT_EQ(Run(walk), ReportResult::kNoDatabase);
  // The message takes row 8, where the report would have begun, and no report file is created.
  EXPECT_EQ(console.Text(8, 1, 35), "Unable to initialize File Database.");
  EXPECT_FALSE(env.Exists("TALLYREP.TXT"));
  EXPECT_TRUE(console.console().cursor_visible());
  EXPECT_EQ(platform::CurrentAttribute(), 0x07);
}

TEST_F(RunReportTest, ReportThatCannotBeCreated) {
  FakeProgram walk({MakeFileRecord(1, 100, 1), MakeFileRecord(2, 100, 1)});
  // The failure is set on the temporary name, because the report is created under that name and
  // renamed later. The message still gives the final name.
  env.FailCreate(common::StagedNameFor("TALLYREP.TXT", common::NodeId()),
                 platform::kDosAccessDenied);
  EXPECT_EQ(Run(walk), ReportResult::kCreateFailed);
  EXPECT_EQ(console.Text(8, 1, 30), "Unable to Create TALLYREP.TXT.");
  // The first counted record makes the report create its files, so the failure shows there and the
  // second record is never read.
  EXPECT_EQ(walk.reads, 1u);  // the walk ends at once
  EXPECT_TRUE(console.console().cursor_visible());
}

}  // namespace
}  // namespace tallyrep
