/*
 * Runs RunRestamp and RefreshFileRecord wholly in memory: a MemoryEnv holds the files, a
 * FakeServices plays the file database and host, and ConsoleOverFake joins them to the programs'
 * own console output and area lookup. Each test fills the area catalogue and records as it needs,
 * runs the code, then compares screen rows or collected messages. The current environment, home
 * directory and host configuration are shared by the whole process, so a test that points them at
 * its own data resets them before it ends.
 */
#include "restamp/run_restamp.h"

#include <gtest/gtest.h>

#include "common/frame/area_record.h"
#include "common/frame/host_config.h"
#include "restamp/refresh.h"
#include "tests/restamp/fake_services.h"
#include "tests/support/console_fixture.h"
#include "tests/support/delegating_env.h"
#include "tests/support/memory_env.h"

namespace restamp {
namespace {

using testing_support::ConsoleOverFake;

TEST(RunRestampTest, FrameMessagesAndClosingRow) {
  console_testing::ScopedConsole console(25, platform::Display::kColor);
  testing_support::MemoryEnv env;
  platform::SetCurrentEnv(&env);
  // With one area configured, the record of B.ZIP in area 2 has no catalogue entry, which gives
  // the category message on row 3.
  common::MutableHostConfig().SetFileAreaCount(1);
  common::SetHomeDir("");
  common::AreaRecord area;
  area.SetPath("C:\\FILES\\");
  env.PutFile("FILEAREA.DAT", std::string(area.bytes().begin(), area.bytes().end()));
  FakeServices database;
  database.Add("A.ZIP", 1);
  database.Add("B.ZIP", 2);
  env.PutFile("C:\\FILES\\A.ZIP", "1234");
  // The host is stopped once the database is closed, before the closing row
  // and its pause.
  int closes_at_stop = -1;
  std::string last_row_at_stop;
  // Called from within StopHost, this copies the state at that moment. By the end of the run row
  // 25 holds the pausing text, so the order could not be checked afterwards.
  database.on_stop_host = [&] {
    closes_at_stop = database.closes;
    last_row_at_stop = console.Text(25, 1, 80);
  };
  ConsoleOverFake services(env, database);
  EXPECT_EQ(RunRestamp({env, common::TheHostConfig(), services, 0x07}, database.standard_input,
                       {"a.zip", "b.zip", "c.zip"}),
            RestampResult::kDone);
  EXPECT_EQ(database.host_stops, 1);
  EXPECT_EQ(closes_at_stop, 1);
  // Offset 28 is column 29, and the prompt is 22 characters long.
  EXPECT_EQ(last_row_at_stop.substr(28, 22), "Press Esc to Cancel...");
  // The environment is a local object, so the global pointer to it must be cleared before the test
  // returns.
  platform::SetCurrentEnv(nullptr);
  common::MutableHostConfig() = common::HostConfig();
  EXPECT_EQ(console.Text(1, 35, 12), "Restamp 4.00");
  // The size is that of the four-byte file, replacing the recorded 1. The two trailing blanks show
  // that no further digit follows.
  EXPECT_EQ(console.Text(2, 1, 24), "New size of A.ZIP is 4  ");
  EXPECT_EQ(console.Text(3, 1, 29), "Unable to Find File Category!");
  EXPECT_EQ(console.Text(4, 1, 28), "C.ZIP not found in database!");
  EXPECT_EQ(console.AttributeAt(2, 1), 0x1F);
  // 31 blanks, 15 characters of text and 34 blanks fill the 80 columns.
  EXPECT_EQ(console.Text(25, 1, 80),
            std::string(31, ' ') + "*** Pausing ***" + std::string(34, ' '));
  EXPECT_TRUE(console.RowHasAttribute(25, 0x70));
  EXPECT_EQ(database.closes, 1);
  EXPECT_TRUE(console.console().cursor_visible());
  EXPECT_EQ(platform::CurrentAttribute(), 0x07);
}

TEST(RunRestampTest, DatabaseThatCannotBeOpened) {
  console_testing::ScopedConsole console(25, platform::Display::kColor);
  testing_support::MemoryEnv env;
  FakeServices services;
  services.open_result = false;
  ConsoleOverFake console_services(env, services);
  EXPECT_EQ(RunRestamp({env, common::TheHostConfig(), console_services, 0x07},
                       services.standard_input, {"a.zip"}),
            RestampResult::kNoDatabase);
  EXPECT_EQ(console.Text(1, 1, 35), "Unable to initialize File Database.");
  EXPECT_TRUE(services.messages.empty());
  EXPECT_EQ(services.locks, 0);
  // The host is stopped even when the database did not open.
  EXPECT_EQ(services.host_stops, 1);
}

// FileAreaCount and the area numbers of the records are unsigned 16-bit
// numbers to the catalogue: areas above 32767 are found as any other.
TEST(RunRestampTest, AreaNumbersAboveTheSignedRange) {
  testing_support::MemoryEnv env;
  testing_support::ScopedEnv scoped(&env);
  constexpr uint16_t kAreas = 40000;
  common::MutableHostConfig().SetFileAreaCount(kAreas);
  common::SetHomeDir("C:\\WC40\\");
  std::vector<uint8_t>& catalogue = env.Bytes("C:\\WC40\\FILEAREA.DAT");
  // Area n lies at (n - 1) record lengths, so the file must span all 40000 records before single
  // ones are filled in below.
  catalogue.resize(std::size_t{kAreas} * common::kAreaRecordLength);
  struct Case {
    uint16_t area;
    const char* name;
    const char* message;
  };
  // The cases sit on both sides of two limits: 32767 and 32768 for the sign bit, 40000 and 40001
  // for the configured count. Area 65535 would be -1 if read as signed, and 0 lies below the first
  // area.
  const Case cases[] = {
      {1, "A1.ZIP", "New size of A1.ZIP is 2"},
      {32767, "A32767.ZIP", "New size of A32767.ZIP is 2"},
      {32768, "A32768.ZIP", "New size of A32768.ZIP is 2"},
      {kAreas, "A40000.ZIP", "New size of A40000.ZIP is 2"},
      {kAreas + 1, "A40001.ZIP", "Unable to Find File Category!"},
      {65535, "A65535.ZIP", "Unable to Find File Category!"},
      {0, "A0.ZIP", "Unable to Find File Category!"},
  };
  FakeServices database;
  for (const Case& c : cases) {
    const std::string directory = "C:\\AREA" + std::to_string(c.area) + "\\";
    if (c.area >= 1 && c.area <= kAreas) {
      common::AreaRecord area;
      area.SetPath(directory);
      std::copy(area.bytes().begin(), area.bytes().end(),
                catalogue.begin() + std::ptrdiff_t{c.area - 1} * common::kAreaRecordLength);
    }
    // The cast keeps the 16 bits: 40000 is handed over as -25536 and must be found as 40000 again.
    database.Add(c.name, static_cast<int16_t>(c.area));
    // The file exists even for the areas out of range, so their message comes from the area check
    // and not from a missing file.
    env.PutFile(directory + c.name, "12");
  }
  // The program's area lookup; the messages kept by the fake.
  class Services : public ConsoleOverFake {
   public:
    using ConsoleOverFake::ConsoleOverFake;
    // This test installs no console, so the text is collected here instead of being drawn.
    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
    std::vector<std::string> messages;
  } services(env, database);
  for (const Case& c : cases) {
    services.messages.clear();
    RefreshFileRecord(c.name, {env, common::TheHostConfig(), services});
    // Comparing the whole list also proves that each name gives exactly one message.
    EXPECT_EQ(services.messages, std::vector<std::string>{c.message}) << c.area;
  }
  common::MutableHostConfig() = common::HostConfig();
  common::SetHomeDir("");
}

}  // namespace
}  // namespace restamp
