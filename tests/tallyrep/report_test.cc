// The whole report run over records in memory: TALLYREP.TXT and TALLYREP.BBS
// byte for byte, the screen echo, and the failure paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/frame/host_config.h"
#include "common/frame/staged_file.h"
#include "tallyrep/report_lines.h"
#include "tallyrep/tally_report.h"
#include "tests/support/fake_program.h"
#include "tests/support/memory_env.h"

namespace tallyrep {
namespace {

using testing_support::FakeProgram;
using testing_support::MakeFileRecord;
using testing_support::MemoryEnv;

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

// Both rules are one blank and 77 line characters, 78 columns in all, the same width as the title
// line.
const std::string kDoubleRule = " " + std::string(77, '\xCD');
const std::string kSingleRule = " " + std::string(77, '\xC4');
// 30 + 6 + 6 characters fill columns 1 to 42, so that Figures can follow directly at column 43.
const std::string kTotalHead = std::string(30, ' ') + "TOTAL:" + std::string(6, ' ');
const std::string kColumnHead =
    "  Area       Description                  # Files      Total Size   Num Dnlds";

// The name is padded to 30 characters, which puts the summary text at column 56 (1 + 30 + 24 + 1).
// A longer name must not be passed: the unsigned subtraction would wrap.
std::string TitleLine(const std::string& board) {
  return " " + board + Blanks(30 - board.size()) + Blanks(24) + "File Collection Summary";
}

// The figures of columns 43 to 77.
std::string Figures(const std::string& files, const std::string& size, const std::string& dl) {
  // The fields are right-aligned in 7, 14 and 9 columns with gaps of 2 and 3, 35 columns together.
  // An empty string stands for a zero figure, which the report prints as blanks. Each argument
  // must fit its field, since the padding is an unsigned difference.
  return Blanks(7 - files.size()) + files + "  " + Blanks(14 - size.size()) + size + "   " +
         Blanks(9 - dl.size()) + dl;
}

// One run with its in-memory files and its host. Presets such as area names, old reports and
// failures have to be made before Go; the outcome, the files and the echoed lines are read after
// it.
struct ReportRun {
  MemoryEnv env;
  FakeProgram host;
  TallyOutcome outcome = TallyOutcome::kEmpty;

  // The default for esc_before lies past any record list used here, so a run is interrupted only
  // when a test passes a smaller number. The report is a local object and is destroyed before Go
  // returns, so the tests see the files and open handles as they are after its destructor.
  void Go(std::vector<common::FileRecord> records, const std::string& board = "The Board",
          uint16_t area_count = 10, std::size_t esc_before = SIZE_MAX) {
    host.records = std::move(records);
    host.esc_before = esc_before;
    const common::HostConfig config = testing_support::BoardConfig(board, area_count);
    TallyReport report({env, config, host});
    outcome = RunTally(host, report);
  }
  std::string Text() const { return env.FileBytes("TALLYREP.TXT"); }
  std::string Bulletin() const { return env.FileBytes("TALLYREP.BBS"); }
};

TEST(TallyReportTest, OneAreaOfThreeFilesByteForByte) {
  ReportRun run;
  run.host.area_names[1] = "Utilities";
  run.Go({MakeFileRecord(1, 100, 1), MakeFileRecord(1, 200, 0), MakeFileRecord(1, 300, 5)});
  ASSERT_EQ(run.outcome, TallyOutcome::kWritten);

  // The area number ends at column 6, the name takes columns 9 to 38 and four blanks lead up to
  // column 43. The figures are the sums over the three records: 100 + 200 + 300 = 600 bytes and 1
  // + 0 + 5 = 6 downloads.
  const std::string area_line = " " + Blanks(4) + "1" + "  " + "Utilities" + Blanks(21) +
                                Blanks(4) + Figures("3", "600", "6");
  const std::string total_line = Blanks(30) + "TOTAL:" + Blanks(6) + Figures("3", "600", "6");
  // These checks use literal offsets to test the expected line itself, as a wrong width in Figures
  // would otherwise go into every expectation. Offsets 42, 51 and 68 are columns 43, 52 and 69.
  EXPECT_EQ(area_line.size(), 77u);
  EXPECT_EQ(area_line.substr(42, 7), Blanks(6) + "3");
  EXPECT_EQ(area_line.substr(51, 14), Blanks(11) + "600");
  EXPECT_EQ(area_line.substr(68, 9), Blanks(8) + "6");

  EXPECT_EQ(run.Text(), "\r\n" + TitleLine("The Board") + "\r\n" + kDoubleRule + "\r\n" +
                            kColumnHead + "\r\n" + kSingleRule + "\r\n" + area_line + "\r\n" +
                            kDoubleRule + "\r\n" + total_line + "\r\n");
  // The bulletin has the same lines as the text report, each with a four-character colour code in
  // front. The empty first line gets none, so the file starts with a bare line end.
  EXPECT_EQ(run.Bulletin(), "\r\n@0F@" + TitleLine("The Board") + "\r\n@0C@" + kDoubleRule +
                                "\r\n@0E@" + kColumnHead + "\r\n@0C@" + kSingleRule + "\r\n@0B@" +
                                area_line + "\r\n@0C@" + kDoubleRule + "\r\n@0B@" + total_line +
                                "\r\n");
  std::vector<std::string> screen = {"",          TitleLine("The Board"),
                                     kDoubleRule, kColumnHead,
                                     kSingleRule, area_line,
                                     kDoubleRule, total_line};
  // The screen echo gets the lines without colour codes and without line ends.
  EXPECT_EQ(run.host.lines, screen);
  EXPECT_EQ(run.env.open_handles(), 0);
}

TEST(TallyReportTest, AreasOutsideTheCatalogueAreLeftOut) {
  ReportRun run;
  run.host.area_names = {{2, "Games"}, {3, "Text"}};
  // With an area count of 3 the records of areas 0, 4 and -1 are ignored, and their large sizes
  // would show at once in the totals. Areas 2 and 3 remain, with 10 + 20 = 30 and 30 bytes.
  run.Go({MakeFileRecord(0, 1000, 9), MakeFileRecord(2, 10, 1), MakeFileRecord(2, 20, 2),
          MakeFileRecord(3, 30, 3), MakeFileRecord(4, 4000, 4), MakeFileRecord(-1, 5000, 5)},
         "Board", 3);
  ASSERT_EQ(run.outcome, TallyOutcome::kWritten);
  std::vector<std::string> lines = run.host.lines;
  // Five head lines, two area lines, a rule and the total make nine: area 1 is inside the
  // catalogue but has no files, so it gets no line.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines.at(5), "     2  Games" + Blanks(25) + Blanks(4) + Figures("2", "30", "3"));
  EXPECT_EQ(lines.at(6), "     3  Text" + Blanks(26) + Blanks(4) + Figures("1", "30", "3"));
  EXPECT_EQ(lines.at(8), kTotalHead + Figures("3", "60", "6"));
  // Three of six entries counted: the display stops at half way.
  EXPECT_EQ(run.host.Row(4, 65, 6), " 50.0%");
}

TEST(TallyReportTest, AreaWithoutNameOrDownloads) {
  ReportRun run;
  // The area has no name in the host's catalogue and still gets its line, with the name field
  // blank. The zero size and zero downloads are blank as well, while the file count of 1 is
  // printed.
  run.Go({MakeFileRecord(7, 0, 0)});
  EXPECT_EQ(run.host.lines.at(5), "     7" + Blanks(2 + 30 + 4) + Figures("1", "", ""));
}

TEST(TallyReportTest, FiguresOfLargeBoards) {
  struct Case {
    const char* name;
    std::vector<int32_t> sizes;
    uint16_t downloads_each;
    std::string figures;  // columns 43 on of the area line
  } cases[] = {
      {"exactly one billion", {600000000, 400000000}, 0, Figures("2", " 1,000,000,000", "")},
      {"one file above a billion", {2000000123}, 7, Figures("1", " 2,000,000,123", "7")},
      {"billions with zeros", {1000000000, 45}, 0, Figures("2", " 1,000,000,045", "")},
      {"damaged negative size", {-1, 100, -2147483647 - 1}, 1, Figures("3", "100", "3")},
  };
  // The sums cross the billion in different ways: 600,000,000 + 400,000,000 reaches it exactly,
  // and 1,000,000,000 + 45 needs the zeros filled in, as 1,000,000,045. Negative sizes add nothing
  // to the bytes, but their files and downloads still count, which gives 3 files, 100 bytes and 3
  // downloads.
  for (const Case& c : cases) {
    ReportRun run;
    std::vector<common::FileRecord> records;
    for (int32_t size : c.sizes) records.push_back(MakeFileRecord(1, size, c.downloads_each));
    run.Go(records);
    ASSERT_GE(run.host.lines.size(), 6u) << c.name;
    EXPECT_EQ(run.host.lines.at(5).substr(42), c.figures) << c.name;
  }
}

TEST(TallyReportTest, DownloadsPastTenMillionTakeABlankBefore) {
  // 200 files of 65,535 downloads: 13,107,000.
  std::vector<common::FileRecord> records(200, MakeFileRecord(1, 1000, 65535));
  ReportRun run;
  run.Go(records);
  // The first 23 characters are the file and size fields (7 + 2 + 14). The downloads need 10
  // characters where the field has 9, so one blank of the gap goes and the line still ends at
  // column 77.
  const std::string expected =
      Figures("200", "200,000", "").substr(0, 23) + "  " + "13,107,000";  // two of three blanks
  EXPECT_EQ(run.host.lines.at(5).substr(42), expected);
  EXPECT_EQ(run.host.lines.at(5).size(), 77u);
  // All records are in one area, so the total line must show the same figures as the area line.
  EXPECT_EQ(run.host.lines.at(7).substr(42), expected);
}

TEST(ReportLinesTest, FieldsOutgrowingTheirPictures) {
  struct Case {
    const char* name;
    uint64_t files;
    uint32_t billions;
    int32_t bytes;
    uint64_t downloads;
    std::string line;
  } cases[] = {
      {"all fit", 999999, 99, 999999999, 9999999,
       "    12  Name" + Blanks(26) + Blanks(4) + "999,999  99,999,999,999   9,999,999"},
      {"files past a million", 1234567, 0, 5, 0,
       "    12  Name" + Blanks(26) + "  " + "1,234,567  " + Blanks(13) + "5" + Blanks(12)},
      {"size past 99 billions", 1, 256, 7, 1,
       "    12  Name" + Blanks(26) + Blanks(4) + "      1 256,000,000,007   " + Blanks(8) + "1"},
      {"everything huge", 12345678901ull, 123456, 0, 98765432109ull,
       "    12  Name" + Blanks(23) + "12,345,678,901 123,456,000,000,000 98,765,432,109"},
  };
  // A figure too wide for its field keeps its right edge and takes blanks on its left, but one
  // blank always stays between two figures. 1,234,567 files take two of the four blanks after the
  // name. In the last case the files reach into the name's padding, and the size and downloads,
  // with no blanks left to take, push the line out to 84 characters.
  for (const Case& c : cases) {
    common::FileTotals counts;
    counts.files = c.files;
    // The byte total is held in two parts, whole billions and the rest below a billion: 256 and 7
    // print as 256,000,000,007.
    counts.bytes.billions = c.billions;
    counts.bytes.bytes = c.bytes;
    counts.downloads = c.downloads;
    EXPECT_EQ(AreaLine(12, "Name", counts).text.str(), c.line) << c.name;
  }
}

TEST(TallyReportTest, BoardNameOfThirtyCharacters) {
  ReportRun run;
  const std::string board = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  run.Go({MakeFileRecord(1, 1, 1)}, board);
  const std::string& title = run.host.lines.at(1);
  // The longest name fills its field, so the line is 1 + 30 + 24 + 23 = 78 characters.
  EXPECT_EQ(title.size(), 78u);
  EXPECT_EQ(title.substr(1, 30), board);
  EXPECT_EQ(title.find("File Collection Summary"), 55u);  // column 56
}

TEST(TallyReportTest, EscAfterAFewRecordsReportsWhatWasCounted) {
  ReportRun run;
  run.host.area_names = {{1, "One"}, {2, "Two"}};
  // Esc comes after three records, so the fourth and fifth are not counted: area 2 has 20 + 30 =
  // 50 bytes, area 3 gets no line, and the total is 3 files and 60 bytes. The outcome is still
  // kWritten, as for a full run.
  run.Go({MakeFileRecord(1, 10, 1), MakeFileRecord(2, 20, 2), MakeFileRecord(2, 30, 3),
          MakeFileRecord(2, 40, 4), MakeFileRecord(3, 50, 5)},
         "Board", 10, /*esc_before=*/3);
  ASSERT_EQ(run.outcome, TallyOutcome::kWritten);
  std::vector<std::string>& lines = run.host.lines;
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines.at(5).substr(42), Figures("1", "10", "1"));
  EXPECT_EQ(lines.at(6).substr(42), Figures("2", "50", "5"));
  EXPECT_EQ(lines.at(7), kDoubleRule);
  EXPECT_EQ(lines.at(8).substr(42), Figures("3", "60", "6"));
  EXPECT_NE(run.Text().find(lines.at(8) + "\r\n"), std::string::npos);
}

TEST(TallyReportTest, EveryRecordIgnoredStillWritesHeadAndFoot) {
  ReportRun run;
  run.Go({MakeFileRecord(0, 10, 1), MakeFileRecord(99, 10, 1)}, "Board", 3);
  ASSERT_EQ(run.outcome, TallyOutcome::kWritten);
  // Five head lines, the closing rule and the total, with no area line between them. A total of
  // zero prints as blanks.
  ASSERT_EQ(run.host.lines.size(), 7u);
  EXPECT_EQ(run.host.lines.at(6), kTotalHead + Figures("", "", ""));
  EXPECT_TRUE(run.host.puts.empty());  // the display never moved
}

TEST(TallyReportTest, EmptyDatabaseLeavesEarlierReportsUntouched) {
  ReportRun run;
  run.env.PutFile("TALLYREP.TXT", "old text");
  run.env.PutFile("TALLYREP.BBS", "old bulletin");
  // No records at all is a different case from records that are all ignored: nothing is shown or
  // written, and the outcome is kEmpty.
  run.Go({});
  EXPECT_EQ(run.outcome, TallyOutcome::kEmpty);
  EXPECT_EQ(run.Text(), "old text");
  EXPECT_EQ(run.Bulletin(), "old bulletin");
  EXPECT_TRUE(run.host.lines.empty());
}

// The temporary name a report is written under in these runs.
std::string Staged(const char* name) { return common::StagedNameFor(name, common::NodeId()); }

// A report that cannot be created, written whole or put in place ends the
// run with the message that names the file; what was shown before it stays,
// no file is left open, no temporary file is left behind, and both reports
// of the earlier run stay as they were.
TEST(TallyReportTest, AReportThatCannotBeWrittenLeavesTheEarlierReports) {
  struct {
    const char* name;
    void (*arrange)(MemoryEnv&);
    std::size_t lines_before;  // shown before the message
    const char* message;
    std::size_t records = 3;
  } cases[] = {
      {"the bulletin cannot be created",
       [](MemoryEnv& env) { env.FailCreate(Staged("TALLYREP.BBS"), platform::kDosAccessDenied); },
       0, "Unable to Create TALLYREP.BBS."},
      {"the text report cannot be created",
       [](MemoryEnv& env) { env.FailCreate(Staged("TALLYREP.TXT"), platform::kDosAccessDenied); },
       0, "Unable to Create TALLYREP.TXT."},
      // Every record left out: the files are created by the final call.
      {"the bulletin cannot be created, no record counted",
       [](MemoryEnv& env) { env.FailCreate(Staged("TALLYREP.BBS"), platform::kDosAccessDenied); },
       0, "Unable to Create TALLYREP.BBS.", 0},
      {"the bulletin's first write",
       [](MemoryEnv& env) { env.FailWrites(Staged("TALLYREP.BBS"), platform::kDosGeneralFailure); },
       0, "Unable to Create TALLYREP.BBS."},
      {"the text report's first write",
       [](MemoryEnv& env) { env.FailWrites(Staged("TALLYREP.TXT"), platform::kDosAccessDenied); },
       0, "Unable to Create TALLYREP.TXT."},
      // Each line goes to the bulletin, then to the text report.
      {"the bulletin's fourth line", [](MemoryEnv& env) { env.FailWritesAfter(6); }, 3,
       "Unable to Create TALLYREP.BBS."},
      {"the text report's seventh line", [](MemoryEnv& env) { env.FailWritesAfter(13); }, 6,
       "Unable to Create TALLYREP.TXT."},
      // The text report is put in place first.
      {"the text report cannot be put in place",
       [](MemoryEnv& env) { env.FailRename("TALLYREP.TXT", platform::kDosAccessDenied); }, 10,
       "Unable to Create TALLYREP.TXT."},
  };
  // A line is echoed only after both files have taken it, so a failed first write shows nothing
  // before the message. Six good writes are three full lines, and the seventh write is the
  // bulletin's fourth line. Thirteen are six lines and the bulletin's seventh, so the text report
  // fails next with six lines shown. A failed rename comes after all ten lines: five of head,
  // three areas, a rule and the total.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportRun run;
    run.env.PutFile("TALLYREP.TXT", "old text");
    run.env.PutFile("TALLYREP.BBS", "old bulletin");
    c.arrange(run.env);
    // Three different areas give three area lines, which the cases with write limits and the
    // rename case count on.
    std::vector<common::FileRecord> records = {MakeFileRecord(1, 100, 1), MakeFileRecord(2, 100, 1),
                                               MakeFileRecord(3, 100, 1)};
    // Zero here means that no record is counted, not an empty list: an empty one would end as
    // kEmpty without creating a file.
    if (c.records == 0) records = {MakeFileRecord(0, 1, 1)};
    run.Go(records);
    EXPECT_EQ(run.outcome, TallyOutcome::kCreateFailed);
    // This has to stop the case on a mismatch, because back() below needs at least one line.
    ASSERT_EQ(run.host.lines.size(), c.lines_before + 1);
    EXPECT_EQ(run.host.lines.back(), c.message);
    EXPECT_EQ(run.env.open_handles(), 0);
    EXPECT_EQ(run.Text(), "old text");
    EXPECT_EQ(run.Bulletin(), "old bulletin");
    EXPECT_FALSE(run.env.Exists(Staged("TALLYREP.TXT")));
    EXPECT_FALSE(run.env.Exists(Staged("TALLYREP.BBS")));
  }
}

// The bulletin is put in place last: when that alone fails, the text report
// is the new one and the run still fails with the bulletin's message.
TEST(TallyReportTest, ABulletinThatCannotBePutInPlaceFailsTheRun) {
  ReportRun run;
  run.env.PutFile("TALLYREP.BBS", "old bulletin");
  run.env.FailRename("TALLYREP.BBS", platform::kDosAccessDenied);
  run.Go({MakeFileRecord(1, 100, 1)});
  EXPECT_EQ(run.outcome, TallyOutcome::kCreateFailed);
  EXPECT_EQ(run.host.lines.back(), "Unable to Create TALLYREP.BBS.");
  EXPECT_EQ(run.Bulletin(), "old bulletin");
  // The text report was already renamed when the bulletin failed, and it is complete down to its
  // total line.
  EXPECT_NE(run.Text().find("TOTAL:"), std::string::npos);
  EXPECT_FALSE(run.env.Exists(Staged("TALLYREP.BBS")));
}

TEST(TallyScreenTest, FixedLinesOfTheFrame) {
  for (bool color : {true, false}) {
    FakeProgram host;
    host.color_display = color;
    PaintTallyScreen(host);
    EXPECT_EQ(host.Row(4, 8, 10), "Progress: ");
    EXPECT_EQ(host.Row(4, 18, 45), std::string(45, '\xB1'));
    // The frame's 0.0% ends at column 70, where the six-character percentage drawn later from
    // column 65 also ends, so the first update covers it completely.
    EXPECT_EQ(host.Row(4, 67, 4), "0.0%");
    EXPECT_EQ(host.At(4, 8).attribute, color ? 0x1E : 0x07);
    // Column 62 is the last of the 45 track cells that start at column 18.
    EXPECT_EQ(host.At(4, 62).attribute, color ? 0x1E : 0x07);
    EXPECT_EQ(host.At(4, 67).attribute, color ? 0x1F : 0x0F);
    // Both ends of row 7 have the same attribute on colour and mono displays, unlike the lines
    // above.
    EXPECT_EQ(host.At(7, 1).attribute, 0x70);
    EXPECT_EQ(host.At(7, 80).attribute, 0x70);
  }
}

}  // namespace
}  // namespace tallyrep
