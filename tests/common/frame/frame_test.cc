/*
 * Checks the screen frame the programs share by painting it on a console model and reading back
 * text, attributes, window and cursor. ScopedConsole gives each case a screen of a chosen size and
 * display. PaintTitleBar is tried with different parts: an output window, a separator with fixed
 * lines, or neither. Status text and the usage screen follow, the latter also for how it ends the
 * program.
 */
#include "common/frame/frame.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "tests/support/console_fixture.h"

namespace {

using console_testing::ScopedConsole;
using platform::Display;

struct FrameCase {
  const char* name;
  Display display;
  int rows;
  uint8_t window_text;  // the attribute expected inside the window
};
// Printed by name: GoogleTest would otherwise list the raw bytes of the case.
void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }

class FrameLayoutTest : public testing::TestWithParam<FrameCase> {};

TEST_P(FrameLayoutTest, TitleBarStatusRowAndWindow) {
  const FrameCase& c = GetParam();
  ScopedConsole s(c.rows, c.display);
  // Leftover text on row 10 shows that the frame clears the window and doesn't merely draw around
  // it.
  s.console().PutText("left over from the shell", 10, 1, 0x07);

  common::PaintTitleBar(" Restamp 4.00", common::FrameParts{.first_output_row = 2});

  EXPECT_TRUE(s.RowHasAttribute(1, 0x70));
  // The 13-character title starts at column 40 - 6 = 34, leaving 33 blanks before it and 34 after
  // it to fill the 80 columns.
  EXPECT_EQ(s.Text(1, 1, 80), std::string(33, ' ') + " Restamp 4.00" + std::string(34, ' '));
  EXPECT_TRUE(s.RowHasAttribute(c.rows, 0x70));
  // Its 22 characters are centred the same way: 40 - 11 = 29.
  EXPECT_EQ(s.Text(c.rows, 29, 22), "Press Esc to Cancel...");
  for (int row = 2; row < c.rows; ++row) {
    ASSERT_TRUE(s.RowHasAttribute(row, c.window_text)) << "row " << row;
    ASSERT_EQ(s.Text(row, 1, 80), std::string(80, ' ')) << "row " << row;
  }
  // The window leaves out the title row and the status row, so scrolling output can't push either
  // away.
  EXPECT_EQ(s.screen().window(), (platform::Window{1, 2, 80, c.rows - 1}));
  EXPECT_EQ(platform::CurrentAttribute(), c.window_text);
  EXPECT_EQ(s.screen().CursorScreenRow(), 2);
}

// The taller screens check that the status row and the window's end follow the row count and not a
// fixed row 25.
INSTANTIATE_TEST_SUITE_P(
    Displays, FrameLayoutTest,
    testing::Values(FrameCase{"colour", Display::kColor, 25, 0x1F},
                    FrameCase{"monochrome", Display::kMonochrome, 25, 0x07},
                    FrameCase{"colour_50_rows", Display::kColor, 50, 0x1F},
                    FrameCase{"monochrome_43_rows", Display::kMonochrome, 43, 0x07}),
    [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST(FrameTest, TallyrepPartsAddTheSeparatorAndFixedLinesBeforeTheWindow) {
  ScopedConsole s(25, Display::kColor);
  platform::Window window_during_fixed_lines{};
  common::PaintTitleBar(
      " Tallyrep 4.00",
      common::FrameParts{.separator_row = 7, .first_output_row = 8, .fixed_lines = [&] {
                           // Copying the window here shows that the fixed lines are drawn before
                           // it is narrowed to rows 8 to 24.
                           window_during_fixed_lines = s.screen().window();
                           platform::PutText("Progress: ", 4, 8, 0x1E);
                         }});
  EXPECT_TRUE(s.RowHasAttribute(7, 0x70));
  EXPECT_EQ(s.Text(7, 1, 80), std::string(80, ' '));
  EXPECT_EQ(s.Text(4, 8, 10), "Progress: ");
  EXPECT_EQ(window_during_fixed_lines, (platform::Window{1, 1, 80, 25}));
  EXPECT_EQ(s.screen().window(), (platform::Window{1, 8, 80, 24}));
}

TEST(FrameTest, WithoutAnOutputRowTheWholeScreenStaysTheWindow) {
  ScopedConsole s(25, Display::kMonochrome);
  common::PaintTitleBar(" Platter 4.00", common::FrameParts{});
  EXPECT_EQ(s.screen().window(), (platform::Window{1, 1, 80, 25}));
  EXPECT_EQ(s.screen().CursorScreenRow(), 1);
  EXPECT_EQ(s.screen().CursorScreenColumn(), 1);
}

// Half the length is rounded down, so 14 and 15 characters both start at 33. An 80-character title
// would start at column 0, off the screen, so its cut is checked on the first 40 columns.
TEST(FrameTest, TitleStartsAtFortyLessHalfItsLength) {
  struct {
    std::string title;
    int column;
  } cases[] = {
      {" Tallyrep 4.00", 33},   {" Tallyrep 4.00x", 33}, {" Restamp 4.00", 34}, {"X", 40}, {"", 40},
      {std::string(80, 'T'), 0}};
  for (const auto& c : cases) {
    ScopedConsole s(25, Display::kColor);
    common::PaintTitleBar(c.title, common::FrameParts{});
    if (c.column < 1) {
      EXPECT_EQ(s.Text(1, 1, 40), std::string(40, 'T')) << "cut at the left edge";
      continue;
    }
    EXPECT_EQ(s.Text(1, c.column, static_cast<int>(c.title.size())), c.title) << c.title;
    if (c.column > 1) {
      EXPECT_EQ(s.Text(1, c.column - 1, 1), " ") << c.title;
    }
  }
}

TEST(StatusPlaceTest, IsColumn65OfTheWindowsFirstRowAndLeavesTheCursor) {
  struct {
    const char* program;
    int first_output_row;  // 0: no window of its own
    int screen_row;
  } cases[] = {{"tallyrep", 8, 8}, {"restamp", 2, 2}, {"platter", 0, 1}};
  for (const auto& c : cases) {
    ScopedConsole s(25, Display::kColor);
    common::PaintTitleBar(" Title", common::FrameParts{.first_output_row = c.first_output_row});
    platform::LineOutput("some output", true);
    // An unfinished line leaves the cursor away from column 1, so a status text that didn't put it
    // back would be noticed.
    platform::LineOutput("half", false);
    int column = platform::CursorColumn();
    int row = platform::CursorRow();

    common::ShowStatus("Lock retry #12");

    EXPECT_EQ(s.Text(c.screen_row, 65, 14), "Lock retry #12") << c.program;
    EXPECT_EQ(s.AttributeAt(c.screen_row, 65), 0x1F) << c.program;
    EXPECT_EQ(platform::CursorColumn(), column) << c.program;
    EXPECT_EQ(platform::CursorRow(), row) << c.program;

    // Fourteen blanks cover the retry text in columns 65 to 78, which is how a status is taken
    // away.
    common::ShowStatus(std::string(14, ' '));
    EXPECT_EQ(s.Text(c.screen_row, 65, 14), std::string(14, ' ')) << c.program;
  }
}

TEST(UsageTest, ClearsTheScreenAndWritesTheLinesBetweenEmptyLines) {
  ScopedConsole s(25, Display::kColor);
  s.console().PutText("shell text", 12, 1, 0x07);
  const std::string_view lines[] = {" PLATTER", "   - Generates a screen"};
  common::PaintUsage(lines);
  EXPECT_EQ(s.Text(1, 1, 80), std::string(80, ' '));
  EXPECT_EQ(s.Text(2, 1, 9), " PLATTER ");
  EXPECT_EQ(s.Text(3, 1, 23), "   - Generates a screen");
  EXPECT_EQ(s.Text(4, 1, 80), std::string(80, ' '));
  // The prompt follows the empty line on row 4 and is 24 characters long, so the cursor waits at
  // column 25 of row 5.
  EXPECT_EQ(s.Text(5, 1, 24), "Press Any Key to Exit...");
  EXPECT_EQ(s.Text(12, 1, 10), std::string(10, ' '));
  // Shown in the colours the shell left (the console's start attribute).
  EXPECT_EQ(s.AttributeAt(2, 2), 0x07);
  EXPECT_EQ(platform::CursorColumn(), 25);
  EXPECT_EQ(platform::CursorRow(), 5);
}

TEST(UsageTest, ShowUsageWaitsForAKeyAndEndsWithExitCodeZero) {
  // ShowUsage ends the process, so it runs in a child; the scheduled key is there to end its wait.
  EXPECT_EXIT(
      {
        ScopedConsole s(25, Display::kColor);
        s.console().ScheduleInput("x");
        const std::string_view lines[] = {" TALLYREP"};
        common::ShowUsage(lines);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
