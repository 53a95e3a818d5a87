// Tallyrep's and Platter's reports, byte for byte, on small installations:
// the real programs in line mode over a real file database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/programs/host_installation.h"

namespace {

using common::FileRecord;
using programs_testing::HostInstallation;
using programs_testing::MakeRecord;

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

const std::string kDouble = " " + std::string(77, '\xCD');
const std::string kSingle = " " + std::string(77, '\xC4');
const std::string kHeading =
    "  Area       Description                  # Files      Total Size   Num Dnlds";

std::string Title(const std::string& board) {
  return " " + board + Blanks(30 - board.size()) + Blanks(24) + "File Collection Summary";
}

// The report as TALLYREP.TXT holds it, and as TALLYREP.BBS holds it with the
// colour code before each line.
struct Report {
  std::string text, bulletin;
  void Line(const std::string& code, const std::string& line) {
    text += line + "\r\n";
    bulletin += code + line + "\r\n";
  }
};

Report Head(const std::string& board) {
  Report r;
  r.Line("", "");
  r.Line("@0F@", Title(board));
  r.Line("@0C@", kDouble);
  r.Line("@0E@", kHeading);
  r.Line("@0C@", kSingle);
  return r;
}

class TallyrepReportTest : public testing::Test {
 protected:
  void Build(const std::vector<FileRecord>& records) {
    host_.SetAreas({{"General Utilities", "C:\\FILES\\UTILS\\"}, {"Games", "C:\\FILES\\GAMES\\"}});
    host_.Build(records);
  }
  void ExpectReport(const Report& expected) {
    auto run = host_.Run(WC_TALLYREP_PATH);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(host_.ReadFile("TALLYREP.TXT"), expected.text);
    EXPECT_EQ(host_.ReadFile("TALLYREP.BBS"), expected.bulletin);
  }
  HostInstallation host_;
};

TEST_F(TallyrepReportTest, OneAreaWithThreeFiles) {
  Build({MakeRecord("A.ZIP", 1, 100, 1), MakeRecord("B.ZIP", 1, 200, 0),
         MakeRecord("C.ZIP", 1, 300, 5)});
  Report r = Head("Fixture Board");
  r.Line("@0B@", "     1  General Utilities" + Blanks(13) + "    " + "      3" + "  " + Blanks(11) +
                     "600" + "   " + Blanks(8) + "6");
  r.Line("@0C@", kDouble);
  r.Line("@0B@", Blanks(30) + "TOTAL:" + Blanks(6) + "      3" + "  " + Blanks(11) + "600" + "   " +
                     Blanks(8) + "6");
  ExpectReport(r);

  // The screen (standard output in line mode) gets the same lines, in UTF-8.
  auto run = host_.Run(WC_TALLYREP_PATH);
  EXPECT_NE(run.output.find(" ═══"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\n" + kHeading + "\n"), std::string::npos) << run.output;
}

// Areas 0 and -1 and those above FileAreaCount are in no line and in no
// total; an area without a catalogue record has a blank name; an area
// without files has no line; no downloads and no bytes show as blanks.
TEST_F(TallyrepReportTest, AreasOutsideTheCatalogueAreLeftOut) {
  host_.config().SetFileAreaCount(3);
  Build({MakeRecord("ZERO.ZIP", 0, 50, 9), MakeRecord("NEG.ZIP", -1, 50, 9),
         MakeRecord("A.ZIP", 1, 100, 1), MakeRecord("B.ZIP", 3, 0, 0),
         MakeRecord("C.ZIP", 4, 400, 9)});
  Report r = Head("Fixture Board");
  r.Line("@0B@", "     1  General Utilities" + Blanks(13) + "    " + "      1" + "  " + Blanks(11) +
                     "100" + "   " + Blanks(8) + "1");
  r.Line("@0B@",
         "     3  " + Blanks(30) + "    " + "      1" + "  " + Blanks(14) + "   " + Blanks(9));
  r.Line("@0C@", kDouble);
  r.Line("@0B@", Blanks(30) + "TOTAL:" + Blanks(6) + "      2" + "  " + Blanks(11) + "100" + "   " +
                     Blanks(8) + "1");
  ExpectReport(r);
}

// Exactly 1,000,000,000 bytes carry into the billions; a download total of
// ten digits takes one of the three blanks before its field.
TEST_F(TallyrepReportTest, LargeTotalsKeepEveryDigit) {
  std::vector<FileRecord> records = {MakeRecord("BIG1.ISO", 1, 600000000, 65535),
                                     MakeRecord("BIG2.ISO", 1, 400000000, 65535)};
  for (int i = 0; i < 153; ++i) {
    records.push_back(MakeRecord("F" + std::to_string(i) + ".ZIP", 2, 1, 65535));
  }
  Build(records);
  Report r = Head("Fixture Board");
  r.Line("@0B@", "     1  General Utilities" + Blanks(13) + "    " + "      2" + "  " +
                     " 1,000,000,000" + "   " + "  131,070");
  r.Line("@0B@", "     2  Games" + Blanks(25) + "    " + "    153" + "  " + Blanks(11) + "153" +
                     "  " + "10,026,855");
  r.Line("@0C@", kDouble);
  r.Line("@0B@", Blanks(30) + "TOTAL:" + Blanks(6) + "    155" + "  " + " 1,000,000,153" + "  " +
                     "10,157,925");
  ExpectReport(r);
}

TEST_F(TallyrepReportTest, BoardNameOfThirtyCharacters) {
  const std::string board = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  host_.config().SetBoardName(board);
  Build({MakeRecord("A.ZIP", 1, 100, 1)});
  auto run = host_.Run(WC_TALLYREP_PATH);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::string text = host_.ReadFile("TALLYREP.TXT");
  std::string title = text.substr(2, text.find("\r\n", 2) - 2);
  EXPECT_EQ(title, " " + board + Blanks(24) + "File Collection Summary");
  EXPECT_EQ(title.find("File Collection Summary"), 55u);  // column 56
}

TEST_F(TallyrepReportTest, EmptyDatabaseLeavesEarlierReportsUntouched) {
  Build({});
  host_.dir().WriteFile("TALLYREP.TXT", "the report of yesterday\r\n");
  host_.dir().WriteFile("TALLYREP.BBS", "@0B@the bulletin of yesterday\r\n");
  auto run = host_.Run(WC_TALLYREP_PATH);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(host_.ReadFile("TALLYREP.TXT"), "the report of yesterday\r\n");
  EXPECT_EQ(host_.ReadFile("TALLYREP.BBS"), "@0B@the bulletin of yesterday\r\n");
}

const std::string kPlatterHead =
    "\r\n\r\n      Drive   #Files    Total Size    Tot DL\r\n"
    "      -----   ------   ------------   ------\r\n";

// Drive letters in either case count under the upper-case letter; paths
// that start with a backslash or a digit count nowhere; drives without files
// have no line; a row whose downloads fill their field keeps a blank before
// them.
TEST(PlatterReportTest, DrivesOfTheFilesOwnDirectories) {
  HostInstallation host;
  host.SetAreas({{"General Utilities", "C:\\FILES\\UTILS\\"}});
  std::vector<FileRecord> records = {
      MakeRecord("N1.ZIP", 1, 100, 1),
      MakeRecord("N2.ZIP", 1, 0, 0),
      MakeRecord("L.ZIP", 1, 300, 3, "c:\\LOWER\\"),
      MakeRecord("U.ZIP", 1, 400, 4, "C:\\UPPER\\"),
      MakeRecord("ROOT.ZIP", 1, 500, 5, "\\ROOTDIR\\"),
      MakeRecord("DIGIT.ZIP", 1, 600, 6, "9:\\DIGIT\\"),
      MakeRecord("ISO.ZIP", 1, 1500000000, 65535, "z:\\CD\\"),
  };
  for (int i = 0; i < 16; ++i) {
    records.push_back(MakeRecord("E" + std::to_string(i) + ".ZIP", 1, 1, 65535, "E:\\CD\\"));
  }
  host.Build(records);
  auto run = host.Run(WC_PLATTER_PATH);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::string expected = kPlatterHead +
                         "      None:        2            100        1\r\n"
                         "         C:        2            700        7\r\n"
                         "         E:       16             16 1,048,560\r\n"
                         "         Z:        1  1,500,000,000   65,535\r\n";
  EXPECT_EQ(host.ReadFile("PLATTER.TXT"), expected);
  // Line mode prints the same lines after the walk.
  std::string printed;
  for (char c : expected) {
    if (c != '\r') printed += c;
  }
  EXPECT_NE(run.output.find(printed), std::string::npos) << run.output;
}

TEST(PlatterReportTest, EmptyDatabaseGivesTheHeadAlone) {
  HostInstallation host;
  host.SetAreas({{"General Utilities", "C:\\FILES\\UTILS\\"}});
  host.Build({});
  auto run = host.Run(WC_PLATTER_PATH);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(host.ReadFile("PLATTER.TXT"), kPlatterHead);
}

}  // namespace

namespace {

// More files on one drive than a 16-bit counter holds are still counted and
// listed (a demo with one local area: its first 250 files lie in the area's
// directory, the rest in directories of their own on C:).
TEST(PlatterReportTest, MoreThan32767FilesOnOneDrive) {
  testing_support::TempDir dir;
  auto run = startup_testing::RunProgram(
      WC_MKDEMO_PATH, {"demo", "--files", "34000", "--areas", "1", "--records-only"}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  run = startup_testing::RunProgram(WC_PLATTER_PATH, {}, dir.Join("demo"),
                                    {{"WCHOME", "C:\\WC40"}, {"DOSDRIVE_C", dir.Join("demo/C")}});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::string report = dir.ReadFile("demo/PLATTER.TXT");
  EXPECT_NE(report.find("\r\n      None:      250 "), std::string::npos) << report;
  EXPECT_NE(report.find("\r\n         C:   33,750 "), std::string::npos) << report;
}

}  // namespace
