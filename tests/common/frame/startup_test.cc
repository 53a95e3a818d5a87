/*
 * Starts the host side of the program against a temporary installation and checks what it finds,
 * prints and leaves open. LocateHost searches for the configuration and sets HomeDir; StartHost
 * goes further and brings up the engine, the node number and the node file, which StopHost closes
 * again. The fixture replaces environment, drive mapping and screen, so a test arranges files and
 * variables first and then makes the call. The failure that ends the process is run in a child.
 */
#include "common/frame/startup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/host/page_buffers.h"
#include "engine/engine.h"
#include "tests/common/frame/run_in_child.h"
#include "tests/support/console_fixture.h"
#include "tests/support/delegating_env.h"
#include "tests/support/fixture_installation.h"
#include "tests/support/scoped_state.h"

namespace {

using console_testing::ScopedConsole;
using startup_testing::FixtureInstallation;
using testing_support::ScopedCurrentDirectory;
using testing_support::ScopedVariable;

class StartupTest : public testing::Test {
 protected:
  // An empty PATH and no WCHOME keep the search away from the real machine. The host configuration
  // is global and outlives a test, so it is reset here.
  StartupTest() : console_(25, platform::Display::kColor), scoped_env_(&env_) {
    env_.SetVariable("PATH", "");
    env_.Unset("WCHOME");
    env_.Unset("WCNODEID");
    common::MutableHostConfig() = common::HostConfig();
  }
  // On a blank row find_last_not_of returns npos, and adding 1 wraps it to 0, which gives the
  // empty string the tests compare with.
  std::string Row(int row) const {
    std::string text = console_.screen().RowText(row);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  // Must stay ahead of drive_, which takes the directory path from it during construction.
  FixtureInstallation host_;
  // Drive letters are mapped from the process environment itself.
  ScopedVariable drive_{"DOSDRIVE_C", host_.dir().path()};
  ScopedConsole console_;
  testing_support::DelegatingEnv env_;
  testing_support::ScopedEnv scoped_env_;
};

TEST_F(StartupTest, WcHomeGivesTheHomeDirectoryWithOneBackslash) {
  host_.WriteAll();
  env_.SetVariable("WCHOME", "C:\\WC40");
  common::HostConfig config;
  ASSERT_TRUE(common::LocateHost(config));
  EXPECT_EQ(common::HomeDir().str(), "C:\\WC40\\");
  EXPECT_EQ(config.BoardName().str(), "Fixture Board");
  EXPECT_EQ(Row(1), "");  // nothing printed

  // A Linux directory works too; the DOS parts are added with backslashes.
  env_.SetVariable("WCHOME", host_.dir().Join("WC40"));
  ASSERT_TRUE(common::LocateHost(config));
  EXPECT_EQ(common::HomeDir().str(), host_.dir().Join("WC40") + "\\");

  // A failed search still leaves HomeDir at the place that was tried, not at the directory of the
  // earlier success.
  env_.SetVariable("WCHOME", host_.dir().Join("elsewhere"));
  EXPECT_FALSE(common::LocateHost(config));
  EXPECT_EQ(common::HomeDir().str(), host_.dir().Join("elsewhere") + "\\");
}

TEST_F(StartupTest, TheBareNameInTheCurrentDirectoryGivesAnEmptyHomeDirectory) {
  host_.WriteAll();
  common::HostConfig config;
  bool found = false;
  {
    // The working directory belongs to the whole process, so it is changed just for this call and
    // restored before anything is checked.
    ScopedCurrentDirectory here(host_.dir().Join("WC40"));
    found = common::LocateHost(config);
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(common::HomeDir().str(), "");
}

// PATH separates its elements with ':' on Linux, so a drive root reaches the
// search through WCHOME.
TEST_F(StartupTest, ADriveRootGivesTheRootWithOneBackslash) {
  host_.WriteConfig("MAKEWILD.DAT");
  env_.SetVariable("WCHOME", "C:");
  common::HostConfig config;
  ASSERT_TRUE(common::LocateHost(config));
  EXPECT_EQ(common::HomeDir().str(), "C:\\");
}

TEST_F(StartupTest, AnotherVersionPrintsTheVersionMessageOnly) {
  // Has to come before WriteAll, which puts the configuration on disk.
  host_.config().SetVersion("3.0");
  host_.WriteAll();
  env_.SetVariable("WCHOME", "C:\\WC40");
  common::HostConfig config;
  EXPECT_FALSE(common::LocateHost(config));
  EXPECT_EQ(Row(1), "Only compatible with Version 4.x of the BBS.");
  EXPECT_EQ(Row(2), "");
}

TEST_F(StartupTest, TakesTheNodeNumberFromWcNodeId) {
  host_.WriteAll();
  env_.SetVariable("WCHOME", "C:\\WC40");
  // Blanks around the number are ignored, and "10H", "0x10" and "$10" are all read as hexadecimal
  // 16. Text that is no number, an empty value and an unset variable give node 1. The result is
  // cut to 16 bits: 70000 - 65536 = 4464.
  struct {
    const char* value;  // null: the variable is not set
    int16_t node;
  } cases[] = {{"5", 5},    {" 5", 5},  {"5  ", 5},     {"10H", 16},  {"0x10", 16},
               {"$10", 16}, {"abc", 1}, {"", 1},        {nullptr, 1}, {"300", 300},
               {"0", 0},    {"-3", -3}, {"70000", 4464}};
  for (const auto& c : cases) {
    if (c.value != nullptr) {
      env_.SetVariable("WCNODEID", c.value);
    } else {
      env_.Unset("WCNODEID");
    }
    ASSERT_TRUE(common::StartHost()) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(common::NodeId(), c.node) << (c.value ? c.value : "(unset)");
    // The engine holds the same 16 bits unsigned, so node -3 is station 65533.
    EXPECT_EQ(engine::StationNumber, static_cast<uint16_t>(c.node));
    EXPECT_NE(common::NodeInfoFile().handle, nullptr);
    // Stopping inside the loop lets the next StartHost begin from a closed state and read the
    // variable afresh.
    common::StopHost();
    EXPECT_EQ(common::NodeInfoFile().handle, nullptr);
  }
}

// A started program runs the engine with exactly the engine's minimum of page
// buffers, and the named request is what asks for that many.
TEST_F(StartupTest, StartsTheEngineWithTheProgramsPageBuffers) {
  host_.WriteAll();
  env_.SetVariable("WCHOME", "C:\\WC40");
  ASSERT_TRUE(common::StartHost());
  EXPECT_EQ(engine::CacheStats().buffers, engine::kMinimumBuffers);
  common::StopHost();
  EXPECT_EQ(engine::CacheStats().buffers, 0);

  // EngineStart returns the number of buffers it obtained, so asking directly with the program's
  // constant must give the same figure as StartHost did.
  EXPECT_EQ(engine::EngineStart(0, common::kProgramPageBuffers, 0),
            static_cast<uint32_t>(engine::kMinimumBuffers));
  EXPECT_EQ(engine::CacheStats().buffers, engine::kMinimumBuffers);
  engine::EngineStop();
}

TEST_F(StartupTest, StartHostReportsEachFailureWithItsMessage) {
  struct {
    const char* name;
    std::function<void(FixtureInstallation&)> arrange;
    std::string first_row;
  } cases[] = {
      {"no configuration", [](FixtureInstallation&) {}, "Unable to Open MAKEWILD.DAT."},
      {"unknown network type",
       [](FixtureInstallation& h) {
         h.config().SetNetworkType(9);
         h.WriteAll();
       },
       "Unable to Initialize ISAM engine."},
  };
  for (const auto& c : cases) {
    // A fresh installation per case, with the drive variable pointed at it and a new console,
    // keeps files and messages of one case out of the next. The first case writes nothing, so not
    // even the configuration exists.
    FixtureInstallation host;
    c.arrange(host);
    ScopedVariable drive("DOSDRIVE_C", host.dir().path());
    env_.SetVariable("WCHOME", "C:\\WC40");
    ScopedConsole console(25, platform::Display::kColor);
    EXPECT_FALSE(common::StartHost()) << c.name;
    std::string row = console.Text(1, 1, 80);
    EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), c.first_row) << c.name;
  }
}

TEST_F(StartupTest, AMissingNodeFileEndsTheProgramWithTheFatalReport) {
  // Just the configuration is written, so the search succeeds and the start gets as far as the
  // node file. DOS error 2 is "file not found".
  host_.WriteConfig("WC40/MAKEWILD.DAT");
  env_.SetVariable("WCHOME", "C:\\WC40");
  // The fatal report ends the process, which would take the test program with it.
  auto run = startup_testing::RunInChild([] { common::StartHost(); });
  EXPECT_EQ(run.output, "Fatal Error - Error opening file C:\\WC40\\NODEINFO.DAT Code - 2\n");
  EXPECT_EQ(run.exit_code, 1);
}

}  // namespace
