/*
 * Checks how file records become totals per drive, and how those totals reach the screen and
 * PLATTER.TXT. RunPlatterWalk reads records from a FakeProgram, adds them to a DriveUsage by the
 * first character of their path and draws the rows. ReportLines and WritePlatterReport then turn
 * the same DriveUsage into the report, here in a MemoryEnv. ValueRow formats the figures for both
 * outputs, and on the screen FitToRoom narrows a row that is too wide.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/frame/host_config.h"
#include "common/frame/staged_file.h"
#include "platter/drive_screen.h"
#include "platter/drive_usage.h"
#include "platter/platter_report.h"
#include "tests/support/fake_program.h"
#include "tests/support/memory_env.h"

namespace platter {
namespace {

using testing_support::FakeProgram;
using testing_support::MakeFileRecord;
using testing_support::MemoryEnv;

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

// Letters of either case give 1 to 26 and an empty path has a slot of its own. The characters "@"
// and "[" stand just before A and just after Z in ASCII, so they catch a range check that is off
// by one.
TEST(DriveSlotTest, FirstCharacterOfTheOwnDirectory) {
  struct Case {
    const char* path;
    int slot;
  } cases[] = {{"", kNoneSlot},       {"A:\\", 1},
               {"c:\\cd\\", 3},       {"Z:", 26},
               {"z:\\x\\", 26},       {"\\FILES\\", kNotCounted},
               {"1:\\", kNotCounted}, {"@:\\", kNotCounted},
               {"[:\\", kNotCounted}};
  for (const Case& c : cases) EXPECT_EQ(DriveSlot(c.path), c.slot) << c.path;
}

// A size is held in two parts, whole billions and the rest: 5 and 234567890 stand for
// 5,234,567,890 bytes.
common::FileTotals Totals(uint64_t files, uint32_t billions, int32_t bytes, uint64_t downloads) {
  common::FileTotals t;
  t.files = files;
  t.bytes.billions = billions;
  t.bytes.bytes = bytes;
  t.downloads = downloads;
  return t;
}

// The normal row has 31 characters: 7 for files, a blank, 14 for the size and 9 for downloads. A
// zero size or zero downloads leaves its field blank. A figure too wide for its field widens the
// row instead of being cut. Downloads of 1,000,000 fill all 9 places, so after a size they get an
// extra blank and the row grows to 32, but after a blank size they need none.
TEST(ValueRowTest, FieldsLineUpAndNeverRunTogether) {
  struct Case {
    const char* name;
    common::FileTotals totals;
    std::string row;
  } cases[] = {
      {"small", Totals(3, 0, 600, 6), "      3 " + Blanks(11) + "600" + Blanks(8) + "6"},
      {"no size, no downloads", Totals(1, 0, 0, 0), "      1 " + Blanks(14) + Blanks(9)},
      {"billions", Totals(12, 5, 234567890, 1234), "     12  5,234,567,890    1,234"},
      {"exactly a billion", Totals(2, 1, 0, 0), "      2  1,000,000,000" + Blanks(9)},
      {"largest that fits", Totals(999999, 99, 999999999, 9999999),
       "999,999 99,999,999,999 9,999,999"},
      {"downloads of a million after a size get a blank", Totals(1, 0, 123, 1000000),
       "      1 " + Blanks(11) + "123 1,000,000"},
      {"downloads of a million without a size", Totals(1, 0, 0, 1000000),
       "      1 " + Blanks(14) + "1,000,000"},
      {"downloads past ten million", Totals(1, 0, 123, 12345678),
       "      1 " + Blanks(11) + "123 12,345,678"},
      {"more than 32767 files", Totals(40000, 0, 5, 0), " 40,000 " + Blanks(13) + "5" + Blanks(9)},
      {"a million files", Totals(1234567, 0, 5, 0), "1,234,567 " + Blanks(13) + "5" + Blanks(9)},
      {"past 99 billions", Totals(1, 256, 7, 1), "      1 256,000,000,007" + Blanks(8) + "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ValueRow(c.totals).str(), c.row) << c.name;
}

// 600,000,000 and 400,000,000 make exactly one billion with a rest of 0. The 40,000 files on E:
// exceed a signed 16-bit count, and their downloads, 2,621,400,000, exceed a signed 32-bit one.
// The record with the negative size still counts as a file with its download.
TEST(DriveUsageTest, CarriesAtABillionAndKeepsEveryFile) {
  DriveUsage usage;
  usage.CountRecord("D:\\", 600000000, 1);
  usage.CountRecord("d:\\", 400000000, 2);
  for (int i = 0; i < 40000; ++i) usage.CountRecord("E:\\", 2000000000, 65535);
  usage.CountRecord("F:\\", -100, 1);  // a damaged size adds nothing
  EXPECT_EQ(usage.slot(4).bytes.billions, 1u);
  EXPECT_EQ(usage.slot(4).bytes.bytes, 0);
  EXPECT_EQ(usage.slot(4).files, 2u);
  EXPECT_EQ(usage.slot(5).files, 40000u);
  EXPECT_EQ(usage.slot(5).bytes.Whole(), 80000000000000ull);
  EXPECT_EQ(usage.slot(5).downloads, 40000ull * 65535);
  EXPECT_EQ(ValueRow(usage.slot(6)).str(), "      1 " + Blanks(14) + Blanks(8) + "1");
}

// Both spellings of the C: path add up in one line, 200 + 300 bytes. The paths starting with a
// backslash or a digit belong to no slot and appear nowhere, and drives without files get no line.
TEST(PlatterReportTest, LinesByteForByte) {
  FakeProgram walk({MakeFileRecord(1, 100, 1), MakeFileRecord(1, 200, 0, "c:\\cd1\\"),
                    MakeFileRecord(2, 300, 5, "C:\\CD1\\"), MakeFileRecord(2, 50, 0, "\\FILES\\"),
                    MakeFileRecord(3, 70, 0, "9:\\"), MakeFileRecord(3, 1000, 2, "x:\\")});
  DriveUsage usage;
  RunPlatterWalk(walk, usage);
  MemoryEnv env;
  EXPECT_TRUE(WritePlatterReport(env, ReportLines(usage)));
  EXPECT_EQ(env.FileBytes("PLATTER.TXT"),
            "\r\n\r\n"
            "      Drive   #Files    Total Size    Tot DL\r\n"
            "      -----   ------   ------------   ------\r\n"
            "      None:        1 " +
                Blanks(11) + "100" + Blanks(8) + "1\r\n" + "         C:        2 " + Blanks(11) +
                "500" + Blanks(8) + "5\r\n" + "         X:        1 " + Blanks(9) + "1,000" +
                Blanks(8) + "2\r\n");
  // The writer must have closed its handle by the time it returns.
  EXPECT_EQ(env.open_handles(), 0);
}

// Without records the report is still written, with its headings alone, and the walk draws
// nothing.
TEST(PlatterReportTest, EmptyDatabaseAndCreateFailure) {
  DriveUsage usage;
  FakeProgram walk;
  RunPlatterWalk(walk, usage);
  EXPECT_TRUE(walk.puts.empty());
  MemoryEnv env;
  EXPECT_TRUE(WritePlatterReport(env, ReportLines(usage)));
  EXPECT_EQ(env.FileBytes("PLATTER.TXT"),
            "\r\n\r\n"
            "      Drive   #Files    Total Size    Tot DL\r\n"
            "      -----   ------   ------------   ------\r\n");
  // A report that cannot be created, written or put in place leaves the
  // earlier one and no temporary file.
  const std::string staged = common::StagedNameFor("PLATTER.TXT", common::NodeId());
  // The faults hit three steps in turn: creating the staged file, writing it, and renaming it over
  // PLATTER.TXT. The first two are set on the staged name and the last on the final name, so the
  // name computed here must match the one the writer uses.
  for (int fault = 0; fault < 3; ++fault) {
    SCOPED_TRACE(fault);
    MemoryEnv refusing;
    refusing.PutFile("PLATTER.TXT", "earlier report");
    if (fault == 0) refusing.FailCreate(staged, platform::kDosAccessDenied);
    if (fault == 1) refusing.FailWrites(staged, platform::kDosGeneralFailure);
    if (fault == 2) refusing.FailRename("PLATTER.TXT", platform::kDosAccessDenied);
    EXPECT_FALSE(WritePlatterReport(refusing, ReportLines(usage)));
    EXPECT_EQ(refusing.FileBytes("PLATTER.TXT"), "earlier report");
    EXPECT_FALSE(refusing.Exists(staged));
    EXPECT_EQ(refusing.open_handles(), 0);
  }
}

// In line mode nothing at fixed places is seen: the walk counts every record
// as always and draws no rows.
TEST(PlatterReportTest, UnseenScreenGetsNoRowsAndTheSameTotals) {
  FakeProgram walk({MakeFileRecord(1, 10, 1, "A:\\"), MakeFileRecord(1, 20, 1, "B:\\")});
  DriveUsage usage;
  walk.shown = false;
  RunPlatterWalk(walk, usage);
  EXPECT_TRUE(walk.puts.empty());
  EXPECT_EQ(usage.slot(1).files, 1u);
  EXPECT_EQ(usage.slot(2).bytes.Whole(), 20u);
}

// The walk stops before the third record, so A: holds 10 + 20 bytes and B: nothing. The report has
// four heading lines, two of them empty, which puts the first drive at index 4.
TEST(PlatterReportTest, EscKeepsTheTotalsSoFar) {
  FakeProgram walk({MakeFileRecord(1, 10, 1, "A:\\"), MakeFileRecord(1, 20, 1, "A:\\"),
                    MakeFileRecord(1, 30, 1, "B:\\")},
                   /*esc_before=*/2);
  DriveUsage usage;
  RunPlatterWalk(walk, usage);
  EXPECT_EQ(usage.slot(1).files, 2u);
  EXPECT_EQ(usage.slot(2).files, 0u);
  std::vector<platform::Text255> lines = ReportLines(usage);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4].str(), "         A:        2 " + Blanks(12) + "30" + Blanks(8) + "2");
}

// The left half holds None: on row 7 and A: to M: on rows 8 to 20; the right half holds N: to Z:
// on rows 7 to 19. Values start six columns after each half's left edge, at columns 8 and 48, and
// take 31 columns, so the last digit for Z: is in column 78.
TEST(DriveScreenTest, HeadingsLabelsAndValues) {
  for (bool color : {true, false}) {
    FakeProgram screen;
    screen.color_display = color;
    PaintDriveScreen(screen);
    for (int column : {2, 42}) {
      EXPECT_EQ(screen.Row(5, column, 37), "Drive  #Files    Total Size    Tot DL");
      EXPECT_EQ(screen.Row(6, column, 37), "-----  ------   ------------   ------");
    }
    EXPECT_EQ(screen.Row(7, 2, 5), "None:");
    EXPECT_EQ(screen.Row(8, 5, 2), "A:");
    EXPECT_EQ(screen.Row(20, 5, 2), "M:");
    EXPECT_EQ(screen.Row(7, 45, 2), "N:");
    EXPECT_EQ(screen.Row(19, 45, 2), "Z:");
    EXPECT_EQ(screen.At(7, 2).attribute, color ? 0x1E : 0x07);

    DriveUsage usage;
    screen.records = {MakeFileRecord(1, 5, 1), MakeFileRecord(1, 6, 2, "m:\\"),
                      MakeFileRecord(1, 7, 3, "N:\\"), MakeFileRecord(1, 8, 4, "Z:\\")};
    RunPlatterWalk(screen, usage);
    const std::string one = "      1 " + Blanks(13);
    EXPECT_EQ(screen.Row(7, 8, 31), one + "5" + Blanks(8) + "1");
    EXPECT_EQ(screen.Row(20, 8, 31), one + "6" + Blanks(8) + "2");
    EXPECT_EQ(screen.Row(7, 48, 31), one + "7" + Blanks(8) + "3");
    EXPECT_EQ(screen.Row(19, 48, 31), one + "8" + Blanks(8) + "4");
    EXPECT_EQ(screen.At(19, 78).attribute, color ? 0x1F : 0x0F);
  }
}

// A row that is too wide loses its leading blanks first, then blanks from the longest run between
// figures, but one blank stays between figures. If that is not enough, the figure that does not
// fit is replaced by asterisks up to the edge, because a shortened number would read as a smaller
// one.
TEST(DriveScreenTest, WideRowsKeepClearOfLabelsAndTheEdge) {
  struct Case {
    const char* name;
    std::string row;
    std::size_t room;
    std::string fitted;
  } cases[] = {
      {"fits", "   12 abc", 9, "   12 abc"},
      {"leading blanks go first", "   12 abc", 7, " 12 abc"},
      {"then the longest run", "12    3  4", 7, "12 3  4"},
      {"overflow marked, never cut", "12 34 5678", 8, "12 34 **"},
      {"figures wholly beyond the room", "12 34 56", 4, "12 *"},
      {"no blank at all", "123456", 4, "****"},
  };
  for (const Case& c : cases) EXPECT_EQ(FitToRoom(c.row, c.room).str(), c.fitted) << c.name;

  // A drive with a million files and more than ten million downloads.
  DriveUsage usage;
  FakeProgram screen;
  // Gives 1,000,200 files, 1,000,200,000 bytes and 65,548,107,000 downloads, a row of 39
  // characters. Columns 48 to 80 offer 33, so the double blank shrinks first and the downloads
  // then become nine asterisks.
  for (int i = 0; i < 1000200; ++i) usage.CountRecord("Z:\\", 1000, 65535);
  usage.CountRecord("M:\\", 1, 1);
  ShowSlot(usage, 26, screen);
  ShowSlot(usage, 13, screen);
  EXPECT_EQ(ValueRow(usage.slot(26)).str(), "1,000,200  1,000,200,000 65,548,107,000");
  EXPECT_EQ(screen.Row(19, 48, 33), "1,000,200 1,000,200,000 *********");
  // The 31 characters for M: are followed by blanks up to column 43, clear of the label in column
  // 45.
  EXPECT_EQ(screen.Row(20, 8, 36), "      1 " + Blanks(13) + "1" + Blanks(8) + "1" + Blanks(5));
  // In the left half the same row has room up to column 43.
  EXPECT_EQ(FitToRoom(ValueRow(usage.slot(26)).view(), ValueRoom(13)).str(),
            "1,000,200 1,000,200,000 ************");
}

}  // namespace
}  // namespace platter
