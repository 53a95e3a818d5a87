/*
 * Drives a ScreenModel in memory and reads back its cells, rows, cursor and window, with no real
 * terminal. Line output flows from the cursor inside the output window and wraps and scrolls
 * there, while fixed-place writes take screen positions and leave the cursor alone. Rows and
 * columns count from 1, but RowText gives a string indexed from 0, so screen column 11 is index
 * 10. Each test builds its own model, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/console_screen.h"

namespace {

using platform::ScreenModel;
using platform::Window;

// On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an empty
// string.
std::string Trimmed(const ScreenModel& screen, int row) {
  std::string text = screen.RowText(row);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(ScreenModelTest, LineOutputWrapsAtTheWindowEdgeAndScrollsOnlyTheWindow) {
  ScreenModel screen(25);
  screen.PutText("outside", 1, 1, 0x07);
  screen.PutText("right", 3, 21, 0x07);
  screen.SetOutputWindow(11, 2, 20, 4);  // 10 columns, 3 rows
  screen.set_current_attribute(0x1F);
  screen.ClearOutputWindow();

  screen.LineOutput("0123456789abc", true);  // wraps after 10 characters
  screen.LineOutput("line3", true);          // fills the last row, then scrolls

  // The digits filled window row 1 and "abc" went to row 2. The line end after "line3" on row 3
  // moved all three up by one, so the digits are gone and "abc" stands on screen row 2.
  EXPECT_EQ(Trimmed(screen, 1), "outside");
  EXPECT_EQ(screen.RowText(2).substr(10, 10), "abc       ");
  EXPECT_EQ(screen.RowText(3).substr(10, 10), "line3     ");
  EXPECT_EQ(screen.RowText(4).substr(10, 10), "          ");
  EXPECT_EQ(screen.RowText(3).substr(20, 5), "right");  // beside the window: untouched
  EXPECT_EQ(screen.cell(4, 11).attribute, 0x1F);        // new bottom line in the attribute
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 3);
}

TEST(ScreenModelTest, ScrollingTellsTheListenerWhichWindowMoved) {
  ScreenModel screen(25);
  Window scrolled{};
  int scrolls = 0;
  screen.set_scroll_listener([&](const Window& w) {
    scrolled = w;
    ++scrolls;
  });
  screen.SetOutputWindow(1, 8, 80, 24);
  // Rows 8 to 24 make 17: sixteen line ends move the cursor down and the seventeenth scrolls.
  for (int i = 0; i < 17; ++i) screen.LineOutput("x", true);
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(scrolled, (Window{1, 8, 80, 24}));
  EXPECT_EQ(screen.CursorRow(), 17);
}

TEST(ScreenModelTest, AFullWidthLineMovesTheCursorToTheNextLine) {
  ScreenModel screen(25);
  screen.LineOutput(std::string(80, 'a'), false);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 2);
}

TEST(ScreenModelTest, ControlCharactersActAsOnThePcConsole) {
  ScreenModel screen(25);
  // X replaces a, the backspace steps back without erasing, and Y replaces X. The cursor is then
  // in column 2, where Z lands one row down; the bell takes no cell.
  screen.LineOutput("abc\rX\bY\n\aZ", false);
  EXPECT_EQ(Trimmed(screen, 1), "Ybc");
  EXPECT_EQ(Trimmed(screen, 2), " Z");  // line feed keeps the column
}

TEST(ScreenModelTest, WindowsThatDoNotFitAreIgnored) {
  ScreenModel screen(25);
  screen.SetOutputWindow(1, 2, 80, 24);
  const Window kept = screen.window();
  // Each window breaks one rule: left below 1, right past 80, bottom past 25, left beyond right,
  // top beyond bottom.
  for (Window w : {Window{0, 1, 80, 25}, Window{1, 1, 81, 25}, Window{1, 1, 80, 26},
                   Window{5, 1, 4, 25}, Window{1, 9, 80, 8}}) {
    screen.SetOutputWindow(w.left, w.top, w.right, w.bottom);
    EXPECT_EQ(screen.window(), kept) << w.left << "," << w.top << "," << w.right << "," << w.bottom;
  }
}

TEST(ScreenModelTest, CursorPositionsAreWindowRelativeAndOutsideOnesIgnored) {
  ScreenModel screen(25);
  screen.SetOutputWindow(1, 8, 80, 24);
  screen.SetCursorPos(65, 1);
  EXPECT_EQ(screen.CursorScreenRow(), 8);
  EXPECT_EQ(screen.CursorScreenColumn(), 65);
  screen.SetCursorPos(1, 18);  // the window has 17 rows
  screen.SetCursorPos(81, 1);
  screen.SetCursorPos(0, 1);
  EXPECT_EQ(screen.CursorColumn(), 65);
  EXPECT_EQ(screen.CursorRow(), 1);
}

TEST(ScreenModelTest, FixedPlaceWritesClipAtTheEdgeAndLeaveTheCursor) {
  ScreenModel screen(25);
  screen.SetCursorPos(5, 5);
  // Row comes before column here, the reverse of SetCursorPos. From column 78 three characters
  // fit.
  screen.PutText("abcdef", 3, 78, 0x1E);
  screen.PutRepeated(5, 0xB1, 4, 79, 0x1E);
  screen.PutText("never", 26, 1, 0x1E);
  EXPECT_EQ(screen.RowText(3).substr(77), "abc");
  EXPECT_EQ(screen.RowText(4).substr(78), "\xB1\xB1");
  EXPECT_EQ(screen.CursorColumn(), 5);
  EXPECT_EQ(screen.CursorRow(), 5);

  screen.PaintAttribute(200, 3, 1, 0x70);
  EXPECT_EQ(screen.RowText(3).substr(77), "abc");  // characters stay
  EXPECT_EQ(screen.cell(3, 1).attribute, 0x70);
  EXPECT_EQ(screen.cell(3, 80).attribute, 0x70);
}

TEST(ScreenModelTest, OnlyWrittenCellsAreKnown) {
  ScreenModel screen(25);
  EXPECT_FALSE(screen.cell(1, 1).known);
  screen.LineOutput("a", false);
  EXPECT_TRUE(screen.cell(1, 1).known);
  EXPECT_FALSE(screen.cell(1, 2).known);
  EXPECT_TRUE(screen.row_dirty(1));
  EXPECT_FALSE(screen.row_dirty(2));
}

}  // namespace
