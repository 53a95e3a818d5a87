// Restamp end to end: the real program in line mode on a small installation
// with files on disk. After every run `isamtool check --host` passes, and
// only the refreshed records changed: their size, date and time, and with
// them their key 3.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "restamp/dates.h"
#include "tests/programs/host_installation.h"

namespace {

using common::FileRecord;
using programs_testing::HostInstallation;
using programs_testing::IndexEntries;
using programs_testing::MakeRecord;
using programs_testing::StoredRecord;

// (name, area) of a stored record.
using RecordId = std::pair<std::string, int>;

RecordId IdOf(const FileRecord& record) { return {record.Name().str(), record.Area()}; }

class RestampTest : public testing::Test {
 protected:
  RestampTest() {
    host_.config().SetFileAreaCount(3);  // area 3 has no catalogue record
    host_.SetAreas({{"One", "C:\\FILES\\ONE\\"}, {"Two", "C:\\FILES\\TWO\\"}});
    host_.Build({
        MakeRecord("A.ZIP", 1, 1),
        MakeRecord("OWN.ZIP", 1, 1, 0, "C:\\OWN\\"),
        MakeRecord("OWNMISS.ZIP", 1, 1, 0, "C:\\OWN\\"),
        MakeRecord("DUP.ZIP", 1, 1),
        MakeRecord("DUP.ZIP", 2, 1),
        MakeRecord("lower.zip", 1, 1),
        MakeRecord("ABCDEFGH.ZIP", 1, 1),
        MakeRecord("CAT.ZIP", 5, 1),
        MakeRecord("CAT3.ZIP", 3, 1),
        MakeRecord("EMPTY.ZIP", 2, 1),
    });
    host_.dir().WriteFile("FILES/ONE/A.ZIP", std::string(1234, 'a'));
    host_.dir().WriteFile("OWN/OWN.ZIP", std::string(777, 'o'));
    host_.dir().WriteFile("FILES/ONE/OWN.ZIP", "decoy");  // not looked at: the record has its own
    host_.dir().WriteFile("FILES/ONE/OWNMISS.ZIP", "only in the area's directory");
    host_.dir().WriteFile("FILES/TWO/DUP.ZIP", "only in the higher area's directory");
    host_.dir().WriteFile("FILES/ONE/LOWER.ZIP", "l");
    host_.dir().WriteFile("FILES/ONE/ABCDEFGH.ZIP", "abc");
    host_.dir().WriteFile("FILES/TWO/EMPTY.ZIP", "");
    before_ = host_.ReadRecords();
    indexes_before_ = host_.ReadIndexes();
    EXPECT_EQ(before_.size(), 10u);
  }

  // Runs Restamp and checks the table afterwards: sound; the records in
  // `refreshed` have the given sizes and today's date and the time of the
  // run, every other byte as before; all other records unchanged; keys 1, 2
  // and 4 unchanged and key 3 exactly the records' present dates and times.
  // `program` runs Restamp: the program itself, or a shell that pipes
  // into it.
  std::string RunAndCheck(const std::vector<std::string>& args,
                          const std::map<RecordId, int32_t>& refreshed,
                          const std::string& program = WC_RESTAMP_PATH) {
    uint16_t day_before = restamp::TodayDayNumber(*platform::Env::Default());
    int32_t time_before = restamp::NowSeconds(*platform::Env::Default());
    auto run = host_.Run(program, args);
    uint16_t day_after = restamp::TodayDayNumber(*platform::Env::Default());
    int32_t time_after = restamp::NowSeconds(*platform::Env::Default());
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(host_.CheckTable(), "");

    std::vector<StoredRecord> after = host_.ReadRecords();
    EXPECT_EQ(after.size(), before_.size());
    for (std::size_t i = 0; i < after.size() && i < before_.size(); ++i) {
      const FileRecord& old_record = before_[i].record;
      const FileRecord& record = after[i].record;
      RecordId id = IdOf(old_record);
      EXPECT_EQ(after[i].reference, before_[i].reference) << id.first;
      auto it = refreshed.find(id);
      if (it == refreshed.end()) {
        EXPECT_EQ(record.bytes(), old_record.bytes()) << id.first << " in " << id.second;
        continue;
      }
      EXPECT_EQ(record.Size(), it->second) << id.first;
      EXPECT_TRUE(record.Date() == day_before || record.Date() == day_after) << record.Date();
      if (day_before == day_after) {
        EXPECT_GE(record.Time(), time_before);
        EXPECT_LE(record.Time(), time_after);
      }
      for (std::size_t b = 0; b < common::kFileRecordMaxLength; ++b) {
        bool owned = (b >= 4 && b < 8) || (b >= 36 && b < 42);
        if (!owned) {
          EXPECT_EQ(record.bytes()[b], old_record.bytes()[b]) << id.first << " @" << b;
        }
      }
    }

    IndexEntries indexes = host_.ReadIndexes();
    IndexEntries expected_key3;
    for (const StoredRecord& stored : after) {
      expected_key3.emplace(3, common::AreaDateTimeKey(stored.record).str(), stored.reference);
    }
    for (int index : {1, 2, 3, 4}) {
      IndexEntries got, want;
      for (const auto& entry : indexes) {
        if (std::get<0>(entry) == index) got.insert(entry);
      }
      for (const auto& entry : index == 3 ? expected_key3 : indexes_before_) {
        if (std::get<0>(entry) == index) want.insert(entry);
      }
      EXPECT_EQ(got, want) << "index " << index;
    }
    return run.output;
  }

  HostInstallation host_;
  std::vector<StoredRecord> before_;
  IndexEntries indexes_before_;
};

TEST_F(RestampTest, EveryOutcomeOfANameOnTheCommandLine) {
  std::string output =
      RunAndCheck({"A.ZIP", "OWN.ZIP", "OWNMISS.ZIP", "DUP.ZIP", "lower.zip", "ABCDEFGH.ZIPX",
                   "CAT.ZIP", "CAT3.ZIP", "EMPTY.ZIP", "NOSUCH.ZIP", "a.zip"},
                  {{{"A.ZIP", 1}, 1234}, {{"OWN.ZIP", 1}, 777}, {{"EMPTY.ZIP", 2}, 0}});
  EXPECT_EQ(output,
            "New size of A.ZIP is 1234\n"
            "New size of OWN.ZIP is 777\n"
            "OWNMISS.ZIP not found!\n"
            "DUP.ZIP not found!\n"
            "LOWER.ZIP not found in database!\n"
            "ABCDEFGH.ZIPX not found in database!\n"
            "Unable to Find File Category!\n"
            "Unable to Find File Category!\n"
            "New size of EMPTY.ZIP is 0\n"
            "NOSUCH.ZIP not found in database!\n"
            "New size of A.ZIP is 1234\n");
}

// Only the first word of a line counts; lines end in CR LF or LF alone, and
// a line is cut at 80 characters, the rest of it dropped.
TEST_F(RestampTest, ResponseFiles) {
  host_.dir().WriteFile("LIST.TXT",
                        "  a.zip  refreshed with a remark\r\n"
                        "\tEMPTY.ZIP\r\n"
                        "\r\n"
                        "     \r\n" +
                            std::string(78, ' ') + "EMPTY.ZIP\r\n" + "OWN.ZIP" +
                            std::string(90, ' ') + "TAIL.ZIP\r\n" + "NOSUCH.ZIP");
  host_.dir().WriteFile("LIST2.TXT", "EMPTY.ZIP\nA.ZIP\n");
  std::string output =
      RunAndCheck({"@LIST.TXT", "@list2.txt", "@MISSING.LST", "@"},
                  {{{"A.ZIP", 1}, 1234}, {{"OWN.ZIP", 1}, 777}, {{"EMPTY.ZIP", 2}, 0}});
  // The tab stays part of the word, so that name is not found.
  EXPECT_EQ(output,
            "New size of A.ZIP is 1234\n"
            "\tEMPTY.ZIP not found in database!\n"
            "EM not found in database!\n"
            "New size of OWN.ZIP is 777\n"
            "NOSUCH.ZIP not found in database!\n"
            "New size of EMPTY.ZIP is 0\n"
            "New size of A.ZIP is 1234\n"
            "Response file MISSING.LST not found.  Skipping!\n"
            "Response file  not found.  Skipping!\n");
}

// "@-": the names piped in, by the rules of a response file.
TEST_F(RestampTest, ResponseFileFromStandardInput) {
  host_.dir().WriteFile("-", "DUP.ZIP\n");  // not read: "@-" is standard input
  std::string output =
      RunAndCheck({"-c", "printf '  a.zip  a remark\\r\\n\\r\\n@-\\nown.zip' | " WC_RESTAMP_PATH
                         " EMPTY.ZIP @- @-"},
                  {{{"A.ZIP", 1}, 1234}, {{"OWN.ZIP", 1}, 777}, {{"EMPTY.ZIP", 2}, 0}}, "/bin/sh");
  EXPECT_EQ(output,
            "New size of EMPTY.ZIP is 0\n"
            "New size of A.ZIP is 1234\n"
            "@- not found in database!\n"
            "New size of OWN.ZIP is 777\n");
}

}  // namespace

namespace {

// A file beyond what the 32-bit size field holds is reported; its record is
// left as it was.
TEST(RestampLargeFileTest, AFileTooLargeForTheSizeFieldLeavesTheRecordUntouched) {
  HostInstallation host;
  host.SetAreas({{"Images", "C:\\ISO\\"}});
  host.Build({MakeRecord("DISC.ISO", 1, 650000000), MakeRecord("FITS.ISO", 1, 1)});
  host.dir().WriteFile("ISO/DISC.ISO", "");
  host.dir().WriteFile("ISO/FITS.ISO", "");
  std::filesystem::resize_file(host.dir().Join("ISO/DISC.ISO"), 2147483648ull);  // sparse
  std::filesystem::resize_file(host.dir().Join("ISO/FITS.ISO"), 2147483647ull);
  std::vector<StoredRecord> before = host.ReadRecords();

  auto run = host.Run(WC_RESTAMP_PATH, {"DISC.ISO", "FITS.ISO"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output,
            "Size of DISC.ISO is too large for the file database!\n"
            "New size of FITS.ISO is 2147483647\n");
  std::vector<StoredRecord> after = host.ReadRecords();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].record.bytes(), before[0].record.bytes());
  EXPECT_EQ(after[1].record.Size(), 2147483647);
  EXPECT_EQ(host.CheckTable(), "");
}

}  // namespace

namespace {

// Names outside ASCII, in a UTF-8 locale: the command line, the terminal and
// the Linux file names are UTF-8, the host's records code page 437 ("Ä" is
// 8Eh, "Ü" 9Ah). A file named in UTF-8 on disk and one named by its code
// page 437 bytes are both found; isamtool takes and prints words the same way.
TEST(RestampEncodingTest, Utf8NamesFindCodePage437RecordsAndFiles) {
  HostInstallation host;
  host.SetAreas({{"One", "C:\\FILES\\"}});
  host.Build({MakeRecord("\x8EPFEL.TXT", 1, 1),
              MakeRecord("\x9A"
                         "BER.TXT",
                         1, 1),
              MakeRecord("BELL\a.TXT", 1, 1)});
  host.dir().WriteFile("FILES/\xC3\x84pfel.txt", "apples");  // UTF-8 on disk
  host.dir().WriteFile(
      "FILES/\x9A"
      "BER.TXT",
      "raw");  // code page 437 bytes on disk
  std::map<std::string, std::string> environment = host.Environment();
  environment["LANG"] = "C.UTF-8";

  auto run = startup_testing::RunProgram(WC_RESTAMP_PATH,
                                         {"\xC3\x84PFEL.TXT",
                                          "\xC3\xBC"
                                          "ber.txt",
                                          "bell\a.txt", "\xE2\x82\xAC.TXT"},
                                         host.dir().path(), environment);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output,
            "New size of \xC3\x84PFEL.TXT is 6\n"
            "New size of \xC3\x9C"
            "BER.TXT is 3\n"
            "BELL^G.TXT not found!\n"  // never a raw BEL on standard output
            "?.TXT: U+20AC has no code page 437 form.  Skipping!\n");
  EXPECT_EQ(host.CheckTable(), "");
  std::map<std::string, int32_t> sizes;
  int32_t apfel = 0;
  for (const StoredRecord& stored : host.ReadRecords()) {
    sizes[stored.record.Name().str()] = stored.record.Size();
    if (stored.record.Name().str() == "\x8EPFEL.TXT") apfel = stored.reference;
  }
  EXPECT_EQ(sizes["\x8EPFEL.TXT"], 6);
  EXPECT_EQ(sizes["\x9A"
                  "BER.TXT"],
            3);

  auto qx = startup_testing::RunProgram(
      WC_ISAMTOOL_PATH,
      {"qx", host.dir().Join("WC40/ALLFILES.QX"), "\xC3\xA4pfel.txt", "\x84pfel.txt"},
      host.dir().path(), environment);
  // The word typed in UTF-8, then as code page 437 bytes (not valid UTF-8).
  EXPECT_EQ(qx.output, "\xC3\x84PFEL.TXT: " + std::to_string(apfel) +
                           "\n\xC3\x84PFEL.TXT: " + std::to_string(apfel) + "\n");
  auto dump = startup_testing::RunProgram(
      WC_ISAMTOOL_PATH, {"dump", host.dir().Join("WC40/ALLFILES"), "--index", "1"},
      host.dir().path(), environment);
  EXPECT_NE(dump.output.find("\xC3\x84PFEL.TXT"), std::string::npos) << dump.output;
}

}  // namespace
