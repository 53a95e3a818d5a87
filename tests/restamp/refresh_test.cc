/*
 * Checks what RefreshFileRecord does for one name: it finds the record, works out where the file
 * should be, measures it and stores the new size with the current date and time. Each test sets up
 * records and in-memory files, calls Refresh and compares the message, which tells the outcome.
 * Records start with a stale size of -7, so a size still at -7 shows that nothing was stored.
 */
#include "restamp/refresh.h"

#include <gtest/gtest.h>

#include "tests/restamp/fake_services.h"
#include "tests/support/memory_env.h"

namespace restamp {
namespace {

using testing_support::MemoryEnv;

class RefreshTest : public ::testing::Test {
 protected:
  // Area 3 exists with an empty directory, while area 9, used further down, does not exist at all;
  // the two lead to different outcomes.
  RefreshTest() {
    env.SetNow({1994, 1, 1, 12, 30, 15, 0, 6});  // day 34333, second 45015
    services.areas = {{1, "C:\\FILES\\"}, {2, "C:\\MORE\\"}, {3, ""}};
  }
  // Clears earlier messages first, so the result holds only what this call reported. The lock must
  // be released on every path, also after a failure.
  std::vector<std::string> Refresh(const std::string& name) {
    services.messages.clear();
    RefreshFileRecord(name, services.Context(env));
    EXPECT_EQ(services.locks, 0);
    return services.messages;
  }
  using Messages = std::vector<std::string>;

  MemoryEnv env;
  FakeServices services;
};

TEST_F(RefreshTest, FoundInTheAreaDirectory) {
  services.Add("A.ZIP", 1);
  // This has to be a copy: Find returns a reference into the services' records, which would show
  // the record after the update.
  const common::FileRecord before = services.Find("A.ZIP", 1);
  env.PutFile("C:\\FILES\\A.ZIP", std::string(1234, 'x'));
  EXPECT_EQ(Refresh("A.ZIP"), Messages{"New size of A.ZIP is 1234"});
  const common::FileRecord& after = services.Find("A.ZIP", 1);
  EXPECT_EQ(after.Size(), 1234);
  EXPECT_EQ(after.Date(), 34333);
  EXPECT_EQ(after.Time(), 45015);
  // Every byte other than size, date and time is as it was.
  common::FileRecord expected = before;
  expected.SetSize(1234);
  expected.SetDate(34333);
  expected.SetTime(45015);
  EXPECT_EQ(after.bytes(), expected.bytes());
}

// The sizes tell the places apart: OWN.ZIP has 5 bytes in the record's own directory and 1 in the
// area's. GONE.ZIP exists only in the area's directory and must not be taken from there.
TEST_F(RefreshTest, OwnDirectoryIsTheOnlyPlaceLookedAt) {
  services.Add("OWN.ZIP", 1, "D:\\CD\\");
  services.Add("GONE.ZIP", 1, "D:\\CD\\");
  env.PutFile("D:\\CD\\OWN.ZIP", "12345");
  env.PutFile("C:\\FILES\\OWN.ZIP", "1");
  env.PutFile("C:\\FILES\\GONE.ZIP", "1");
  EXPECT_EQ(Refresh("OWN.ZIP"), Messages{"New size of OWN.ZIP is 5"});
  EXPECT_EQ(Refresh("GONE.ZIP"), Messages{"GONE.ZIP not found!"});
  EXPECT_EQ(services.Find("GONE.ZIP", 1).Size(), -7);
}

TEST_F(RefreshTest, OutcomesThatLeaveTheRecordUntouched) {
  services.Add("LOWER.ZIP", 1);
  // The lookup asks for LOWER.ZIP, and a record in lower case must not match it.
  services.Find("LOWER.ZIP", 1).SetName("lower.zip");
  services.Add("ABCDEFGHI.ZI", 1);
  services.Add("NOAREA.ZIP", 9);
  services.Add("MISSING.ZIP", 1);
  services.Add("FOLDER.ZIP", 1);
  env.AddDirectory("C:\\FILES\\FOLDER.ZIP");
  // The record's name is the first 12 characters of ABCDEFGHI.ZIP. Both files exist, so a name cut
  // to fit would find the record and refresh it.
  env.PutFile("C:\\FILES\\ABCDEFGHI.ZIP", "1");
  env.PutFile("C:\\FILES\\ABCDEFGHI.ZI", "1");
  env.PutFile("C:\\FILES\\LOWER.ZIP", "1");
  // An area that does not exist must not be treated as one with an empty directory, which would
  // find this file in the current one.
  env.PutFile("NOAREA.ZIP", "1");
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"UNKNOWN.ZIP", "UNKNOWN.ZIP not found in database!"},
      {"ZZZ.ZIP", "ZZZ.ZIP not found in database!"},  // after the last key
      {"LOWER.ZIP", "LOWER.ZIP not found in database!"},
      {"ABCDEFGHI.ZIP", "ABCDEFGHI.ZIP not found in database!"},  // 13 characters
      {"NOAREA.ZIP", "Unable to Find File Category!"},
      {"MISSING.ZIP", "MISSING.ZIP not found!"},
      {"FOLDER.ZIP", "FOLDER.ZIP not found!"},  // a directory is no file
  };
  const std::vector<common::FileRecord> before = services.records;
  for (const Case& c : cases) EXPECT_EQ(Refresh(c.name), Messages{c.message}) << c.name;
  EXPECT_EQ(services.updates, 0);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(services.records[i].bytes(), before[i].bytes());
  }
}

// The location holds 80 characters. A directory and name that need more
// name no file the location can hold: cut, they would name another file.
TEST_F(RefreshTest, LocationsBeyondEightyCharactersAreNotFound) {
  const std::string name = "LONGDIR.ZIP";  // 11 characters
  struct Case {
    std::size_t length;  // of directory and name together
    bool own_directory;
    bool found;
  } cases[] = {
      {80, false, true}, {81, false, false}, {90, false, false},
      {80, true, true},  {81, true, false},  {90, true, false},
  };
  uint16_t area = 10;
  for (const Case& c : cases) {
    // The 4 covers "C:\" and the closing backslash. For a length of 81, 81 - 11 - 4 = 66 D's make
    // a directory of 70 characters; the location is then one too long, and its cut form ends in
    // LONGDIR.ZI.
    std::string directory = "C:\\" + std::string(c.length - name.size() - 4, 'D') + "\\";
    ASSERT_EQ(directory.size() + name.size(), c.length);
    services.records.clear();
    if (c.own_directory) {
      services.Add(name, 1, directory);
    } else {
      services.areas[++area] = directory;
      services.Add(name, static_cast<int16_t>(area));
    }
    const std::string full = directory + name;
    env.PutFile(full, "12345");
    if (full.size() > 80) env.PutFile(full.substr(0, 80), "1");  // what the cut text names
    const std::vector<std::string> expected{c.found ? "New size of LONGDIR.ZIP is 5"
                                                    : "LONGDIR.ZIP not found!"};
    EXPECT_EQ(Refresh(name), expected) << c.length << (c.own_directory ? " own" : " area");
    EXPECT_EQ(services.records.front().Size(), c.found ? 5 : -7);
  }
}

// The record of area 2 is added first, so the lower area number decides and not the order of
// adding.
TEST_F(RefreshTest, OnlyTheLowestAreaIsRefreshed) {
  services.Add("TWICE.ZIP", 2);
  services.Add("TWICE.ZIP", 1);
  env.PutFile("C:\\FILES\\TWICE.ZIP", "abc");
  env.PutFile("C:\\MORE\\TWICE.ZIP", "abcdef");
  EXPECT_EQ(Refresh("TWICE.ZIP"), Messages{"New size of TWICE.ZIP is 3"});
  EXPECT_EQ(services.Find("TWICE.ZIP", 1).Size(), 3);
  EXPECT_EQ(services.Find("TWICE.ZIP", 2).Size(), -7);
}

TEST_F(RefreshTest, EmptyFileAndEmptyAreaDirectory) {
  services.Add("EMPTY.TXT", 1);
  services.Add("HERE.TXT", 3);  // area 3 has no directory: the current one
  env.PutFile("C:\\FILES\\EMPTY.TXT", "");
  env.PutFile("HERE.TXT", "hello");
  EXPECT_EQ(Refresh("EMPTY.TXT"), Messages{"New size of EMPTY.TXT is 0"});
  EXPECT_EQ(Refresh("HERE.TXT"), Messages{"New size of HERE.TXT is 5"});
}

TEST_F(RefreshTest, SameFileTwiceTakesTheSecondTime) {
  services.Add("A.ZIP", 1);
  env.PutFile("C:\\FILES\\A.ZIP", "12");
  Refresh("A.ZIP");
  env.SetNow({2078, 12, 31, 23, 59, 59, 0, 6});
  EXPECT_EQ(Refresh("A.ZIP"), Messages{"New size of A.ZIP is 2"});
  const common::FileRecord& r = services.Find("A.ZIP", 1);
  EXPECT_EQ(r.Size(), 2);
  EXPECT_EQ(r.Date(), 65378);
  EXPECT_EQ(r.Time(), 86399);
  // An unchanged size does not save the second update, because date and time are stored anew.
  EXPECT_EQ(services.updates, 2);
}

TEST_F(RefreshTest, FilesThatCannotBeMeasuredOrStored) {
  services.Add("LOCKED.ZIP", 1);
  services.Add("HUGE.ISO", 1);
  services.Add("BIG.ISO", 1);
  env.PutFile("C:\\FILES\\LOCKED.ZIP", "1");
  env.FailOpen("C:\\FILES\\LOCKED.ZIP", platform::kDosSharingViolation);
  env.PutFile("C:\\FILES\\HUGE.ISO", "");
  // The file itself stays empty and only its reported size is large. The largest size that can be
  // stored is 2147483647, the limit of a signed 32-bit number.
  env.ReportSize("C:\\FILES\\HUGE.ISO", 2147483648ull);  // one past the field
  env.PutFile("C:\\FILES\\BIG.ISO", "");
  env.ReportSize("C:\\FILES\\BIG.ISO", 2147483647ull);  // the largest that fits
  // BIG.ISO is refreshed only after the comparison with this copy, because it succeeds and changes
  // its record.
  const std::vector<common::FileRecord> before = services.records;
  EXPECT_EQ(Refresh("LOCKED.ZIP"), Messages{"Unable to open LOCKED.ZIP to measure its size!"});
  EXPECT_EQ(Refresh("HUGE.ISO"), Messages{"Size of HUGE.ISO is too large for the file database!"});
  EXPECT_EQ(services.updates, 0);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(services.records[i].bytes(), before[i].bytes());
  }
  EXPECT_EQ(env.open_handles(), 0);
  EXPECT_EQ(Refresh("BIG.ISO"), Messages{"New size of BIG.ISO is 2147483647"});
}

// A record that cannot be read gives the same message as an unknown name, while a failed update
// has a message of its own.
TEST_F(RefreshTest, FailedReadOrUpdate) {
  services.Add("A.ZIP", 1);
  env.PutFile("C:\\FILES\\A.ZIP", "1");
  services.fail_updates = true;
  EXPECT_EQ(Refresh("A.ZIP"), Messages{"Failed to update A.ZIP!"});
  services.fail_updates = false;
  services.fail_reads = true;
  EXPECT_EQ(Refresh("A.ZIP"), Messages{"A.ZIP not found in database!"});
}

}  // namespace
}  // namespace restamp
