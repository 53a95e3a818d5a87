// The in-memory PC text screen that every console operation works on.
//
// 80 columns by `rows` rows of cells, each a code page 437 character and a PC
// attribute byte (foreground in the low four bits, background in the high
// four). Rows and columns count from 1 at the top-left corner. Line output
// goes to the output window: it writes at the cursor, wraps at the window's
// right edge and scrolls the window up at its bottom edge. Cursor positions
// handed to the window operations are relative to the window's corner.
//
// A cell that no operation has written since start-up is "unknown": on a
// terminal it still shows what the shell left there, so it is never drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  bool known = false;

  friend bool operator==(const Cell&, const Cell&) = default;
};

// A rectangle in screen coordinates, 1-based, edges included.
struct Window {
  int left = 1;
  int top = 1;
  int right = 80;
  int bottom = 25;

  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  friend bool operator==(const Window&, const Window&) = default;
};

class ScreenModel {
 public:
  static constexpr int kColumns = 80;

  // The whole screen is the output window; the cursor is at its corner.
  explicit ScreenModel(int rows);

  int rows() const { return rows_; }
  const Cell& cell(int row, int column) const;
  // The 80 characters of one row (for tests that read the screen back).
  std::string RowText(int row) const;

  const Window& window() const { return window_; }
  uint8_t current_attribute() const { return current_attribute_; }
  void set_current_attribute(uint8_t attribute) { current_attribute_ = attribute; }

  // Cells at fixed screen places; parts beyond the screen are dropped.
  void PutText(std::string_view text, int row, int column, uint8_t attribute);
  void PutRepeated(int count, uint8_t character, int row, int column, uint8_t attribute);
  void PaintAttribute(int count, int row, int column, uint8_t attribute);

  // Ignored when the rectangle is empty or does not fit on the screen.
  void SetOutputWindow(int left, int top, int right, int bottom);
  void ClearOutputWindow();

  // Window-relative; a position outside the window is ignored.
  void SetCursorPos(int column, int row);
  int CursorColumn() const { return cursor_column_; }
  int CursorRow() const { return cursor_row_; }
  // The cursor in screen coordinates.
  int CursorScreenColumn() const { return window_.left + cursor_column_ - 1; }
  int CursorScreenRow() const { return window_.top + cursor_row_ - 1; }

  // Writes at the cursor in the current attribute. Carriage return, line
  // feed, backspace and bell act as on the PC console; other bytes are
  // characters.
  void LineOutput(std::string_view text, bool line_end);

  // Called after the output window scrolled up by one line (the terminal
  // scrolls its own screen the same way so that unknown cells move along).
  void set_scroll_listener(std::function<void(const Window&)> listener) {
    scroll_listener_ = std::move(listener);
  }

  // Rows changed since the last ClearDirty (for drawing only what changed).
  bool row_dirty(int row) const { return dirty_[static_cast<std::size_t>(row - 1)]; }
  bool any_dirty() const { return any_dirty_; }
  void ClearDirty();
  // Every row is to be drawn again (the terminal lost what it showed).
  void MarkAllDirty();

 private:
  Cell& at(int row, int column);
  void MarkDirty(int row);
  void PutCell(int row, int column, uint8_t character, uint8_t attribute);
  void NextLine();
  void ScrollWindowUp();

  int rows_;
  std::vector<Cell> cells_;
  std::vector<bool> dirty_;
  bool any_dirty_ = false;
  Window window_;
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  uint8_t current_attribute_ = 0x07;
  std::function<void(const Window&)> scroll_listener_;
};

}  // namespace platform
