/*
 * Runs the whole program function, RunPlatter, on a scoped console with a fake database and files
 * in memory. One test follows a complete run through the table, the exit prompt and the report;
 * the other stops at a database that does not open. Both read the console's text and attributes
 * afterwards, so the console must be set up before the run.
 */
#include "platter/run_platter.h"

#include <gtest/gtest.h>

#include "tests/support/console_fixture.h"
#include "tests/support/fake_program.h"
#include "tests/support/memory_env.h"

namespace platter {
namespace {

using testing_support::FakeProgram;
using testing_support::MakeFileRecord;

// The run on the console, over `database`.
PlatterResult RunOverFake(platform::Env& env, FakeProgram& database) {
  testing_support::ConsoleOverFake services(env, database);
  return RunPlatter({env, common::TheHostConfig(), services, 0x07});
}

TEST(RunPlatterTest, TableReportAndPrompt) {
  console_testing::ScopedConsole console(25, platform::Display::kMonochrome);
  testing_support::MemoryEnv env;
  // The third path starts with a backslash, so its file is in neither the table nor the report;
  // its x is not taken for a drive.
  FakeProgram walk({MakeFileRecord(1, 100, 1), MakeFileRecord(1, 200, 2, "e:\\cd\\"),
                    MakeFileRecord(1, 300, 3, "\\x\\")});
  EXPECT_EQ(RunOverFake(env, walk), PlatterResult::kDone);
  EXPECT_EQ(console.Text(1, 35, 12), "Platter 4.00");
  EXPECT_EQ(console.Text(5, 2, 37), "Drive  #Files    Total Size    Tot DL");
  EXPECT_EQ(console.Text(7, 2, 37), "None:       1" + std::string(12, ' ') + "100        1");
  EXPECT_EQ(console.Text(12, 5, 34), "E:       1" + std::string(12, ' ') + "200        2");
  // Values are bright and labels normal on the monochrome display.
  EXPECT_EQ(console.AttributeAt(12, 8), 0x0F);
  EXPECT_EQ(console.AttributeAt(12, 5), 0x07);
  EXPECT_EQ(console.Text(25, 28, 24), "Press Any Key to Exit...");
  EXPECT_EQ(console.AttributeAt(25, 28), 0x70);
  // The run closes the database once and leaves the cursor visible.
  EXPECT_EQ(walk.closes, 1);
  EXPECT_TRUE(console.console().cursor_visible());
  std::string report = env.FileBytes("PLATTER.TXT");
  EXPECT_NE(report.find("         E:        1"), std::string::npos);
  EXPECT_EQ(report.find("X:"), std::string::npos);
}

TEST(RunPlatterTest, DatabaseThatCannotBeOpened) {
  console_testing::ScopedConsole console(25, platform::Display::kColor);
  testing_support::MemoryEnv env;
  FakeProgram walk({MakeFileRecord(1, 100, 1)});
  walk.open_result = false;
  // Sets a known attribute first, so that the last check shows the failed run left it as it was.
  platform::SetCurrentAttribute(0x07);
  EXPECT_EQ(RunOverFake(env, walk), PlatterResult::kNoDatabase);
  EXPECT_EQ(console.Text(1, 1, 35), "Unable to initialize File Database.");
  // The run ends before a report is created.
  EXPECT_FALSE(env.Exists("PLATTER.TXT"));
  EXPECT_EQ(platform::CurrentAttribute(), 0x07);
}

}  // namespace
}  // namespace platter
