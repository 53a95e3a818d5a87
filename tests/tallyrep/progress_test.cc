/*
 * Checks the progress figures first as plain functions from a count to bar cells and tenths of a
 * per cent, then as ProgressDisplay draws them into a fake host. RunDisplay shows it each count
 * from 1 upward; the tests then read the 45-cell bar at column 18 of row 4, the percentage at
 * column 65, or the recorded puts.
 */
#include "tallyrep/progress.h"

#include <gtest/gtest.h>

#include "tests/support/fake_program.h"

namespace tallyrep {
namespace {

// The argument is in tenths of a per cent; below one per cent the zero before the point is left
// out, and the width stays six.
TEST(ProgressTest, PercentTexts) {
  EXPECT_EQ(PercentText(0).str(), "   .0%");
  EXPECT_EQ(PercentText(1).str(), "   .1%");
  EXPECT_EQ(PercentText(10).str(), "  1.0%");
  EXPECT_EQ(PercentText(505).str(), " 50.5%");
  EXPECT_EQ(PercentText(1000).str(), "100.0%");
}

TEST(ProgressTest, FiguresFollowTheCountAndStopAtTheEnd) {
  struct Case {
    int64_t counted, expected;
    int cells, tenths;
  } cases[] = {
      {1, 1000, 0, 1},
      {1000, 1000, 45, 1000},
      {1, 3, 15, 333},
      {3, 3, 45, 1000},
      {1, 44, 1, 22},
      {44, 44, 45, 1000},
      {12345, 12345, 45, 1000},
      {12344, 12345, 44, 999},
      {13000, 12345, 45, 1000},
      {1000000, 2000000, 22, 500},
      {2000000, 2000000, 45, 1000},
      {5, 0, 45, 1000},
      {5, -1, 45, 1000},
      {0, 1000, 0, 0},
  };
  // Both figures are cut, not rounded: 12344 of 12345 gives 44.99 cells and 999.9 tenths, hence 44
  // and 999. A count past the expected one, or an expected count of zero or less, gives full
  // figures.
  for (const Case& c : cases) {
    EXPECT_EQ(BarCells(c.counted, c.expected), c.cells) << c.counted << "/" << c.expected;
    EXPECT_EQ(PercentTenths(c.counted, c.expected), c.tenths) << c.counted << "/" << c.expected;
  }
}

// Runs the display over `expected` records and returns the screen.
void RunDisplay(int64_t counted, int64_t expected, testing_support::FakeProgram& host) {
  ProgressDisplay display(expected);
  for (int64_t i = 1; i <= counted; ++i) display.Show(i, host);
}

TEST(ProgressTest, SmallDatabaseFillsTheTrackAndEndsAtHundred) {
  for (int64_t expected : {1, 3, 44, 45, 999}) {
    testing_support::FakeProgram host;
    RunDisplay(expected, expected, host);
    EXPECT_EQ(host.Row(4, 18, 45), std::string(45, '\xB2')) << expected;
    EXPECT_EQ(host.Row(4, 63, 1), " ") << expected;  // nothing beyond the track
    EXPECT_EQ(host.Row(4, 65, 6), "100.0%") << expected;
    EXPECT_EQ(host.At(4, 18).attribute, 0x1F);
  }
}

TEST(ProgressTest, StepsOfAThousandthDrawEachFigureOnce) {
  testing_support::FakeProgram host;
  host.color_display = false;
  // 45,000 records are 45 to a tenth and 1,000 to a cell, so the put counts below prove that a
  // figure is drawn when it changes, not for each record.
  RunDisplay(45000, 45000, host);
  int cells = 0, percents = 0;
  for (const auto& put : host.puts) (put.column == 65 ? percents : cells) += 1;
  EXPECT_EQ(cells, 45);
  EXPECT_EQ(percents, 1000);
  EXPECT_EQ(host.puts[0].column, 65);  // record 45 is the first tenth
  EXPECT_EQ(host.puts[0].text, "   .1%");
  EXPECT_EQ(host.At(4, 62).attribute, 0x0F);
}

TEST(ProgressTest, LargeDatabaseKeepsMoving) {
  // Beyond 1,474,559 entries the step no longer fits 16 bits; the display
  // still moves in tenths and ends full.
  testing_support::FakeProgram host;
  RunDisplay(3000000, 3000000, host);
  EXPECT_EQ(host.Row(4, 18, 45), std::string(45, '\xB2'));
  EXPECT_EQ(host.Row(4, 65, 6), "100.0%");
}

}  // namespace
}  // namespace tallyrep
