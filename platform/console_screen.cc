/*
 * Keeps an image of the screen in memory and notes which rows changed, so that a drawer can skip
 * the rest. Text at fixed places and line output both end in PutCell, which flags a row only when
 * a cell really differs; scrolling copies cells directly and flags the window's rows itself. The
 * cursor is stored relative to the output window and turned into screen coordinates at each write,
 * which is why a new window sends it back to the corner.
 */
#include "platform/console_screen.h"

#include <algorithm>

namespace platform {

// A row count below 1 becomes 1, and `rows_` is declared first so that the sizes after it use the
// corrected value.
ScreenModel::ScreenModel(int rows)
    : rows_(std::max(rows, 1)),
      cells_(static_cast<std::size_t>(rows_ * kColumns)),
      dirty_(static_cast<std::size_t>(rows_), false),
      window_{1, 1, kColumns, rows_} {}

const Cell& ScreenModel::cell(int row, int column) const {
  return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}

// Unchecked: the row must be 1..rows_ and the column 1..80. Row 2, column 1 is index 80.
Cell& ScreenModel::at(int row, int column) {
  return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}

std::string ScreenModel::RowText(int row) const {
  std::string text;
  if (row < 1 || row > rows_) return text;
  for (int column = 1; column <= kColumns; ++column) {
    text += static_cast<char>(cell(row, column).character);
  }
  return text;
}

void ScreenModel::MarkDirty(int row) {
  dirty_[static_cast<std::size_t>(row - 1)] = true;
  any_dirty_ = true;
}

void ScreenModel::ClearDirty() {
  std::fill(dirty_.begin(), dirty_.end(), false);
  any_dirty_ = false;
}

void ScreenModel::MarkAllDirty() {
  std::fill(dirty_.begin(), dirty_.end(), true);
  any_dirty_ = true;
}

// `known` takes part in the comparison, so a blank in attribute 07h written over an untouched cell
// still counts as a change.
void ScreenModel::PutCell(int row, int column, uint8_t character, uint8_t attribute) {
  Cell& c = at(row, column);
  Cell next{character, attribute, true};
  if (c == next) return;
  c = next;
  MarkDirty(row);
}

void ScreenModel::PutText(std::string_view text, int row, int column, uint8_t attribute) {
  if (row < 1 || row > rows_) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A start left of the screen loses only the hidden part: "ABC" at column -1 puts "C" in column
    // 1.
    int col = column + static_cast<int>(i);
    if (col > kColumns) break;
    if (col >= 1) PutCell(row, col, static_cast<uint8_t>(text[i]), attribute);
  }
}

void ScreenModel::PutRepeated(int count, uint8_t character, int row, int column,
                              uint8_t attribute) {
  if (row < 1 || row > rows_) return;
  for (int col = column; col < column + count && col <= kColumns; ++col) {
    if (col >= 1) PutCell(row, col, character, attribute);
  }
}

void ScreenModel::PaintAttribute(int count, int row, int column, uint8_t attribute) {
  if (row < 1 || row > rows_) return;
  for (int col = column; col < column + count && col <= kColumns; ++col) {
    // An untouched cell becomes known here, with the blank it was created with.
    if (col >= 1) PutCell(row, col, at(row, col).character, attribute);
  }
}

void ScreenModel::SetOutputWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kColumns || bottom > rows_) return;
  if (left > right || top > bottom) return;
  window_ = Window{left, top, right, bottom};
  cursor_column_ = 1;
  cursor_row_ = 1;
}

void ScreenModel::ClearOutputWindow() {
  for (int row = window_.top; row <= window_.bottom; ++row) {
    PutRepeated(window_.width(), ' ', row, window_.left, current_attribute_);
  }
  cursor_column_ = 1;
  cursor_row_ = 1;
}

void ScreenModel::SetCursorPos(int column, int row) {
  if (column < 1 || row < 1 || column > window_.width() || row > window_.height()) return;
  cursor_column_ = column;
  cursor_row_ = row;
}

void ScreenModel::ScrollWindowUp() {
  // A window row is contiguous in the model: each moves up in one copy.
  const int width = window_.right - window_.left + 1;
  for (int row = window_.top; row < window_.bottom; ++row) {
    // Going from the top down, each source row is copied before it is overwritten itself.
    std::copy_n(&at(row + 1, window_.left), width, &at(row, window_.left));
    MarkDirty(row);
  }
  std::fill_n(&at(window_.bottom, window_.left), width, Cell{' ', current_attribute_, true});
  MarkDirty(window_.bottom);
  if (scroll_listener_) scroll_listener_(window_);
}

// The column stays as it is, so a bare line feed moves straight down.
void ScreenModel::NextLine() {
  if (cursor_row_ < window_.height()) {
    ++cursor_row_;
  } else {
    ScrollWindowUp();
  }
}

void ScreenModel::LineOutput(std::string_view text, bool line_end) {
  for (char ch : text) {
    switch (ch) {
      case '\r':
        cursor_column_ = 1;
        break;
      case '\n':
        NextLine();
        break;
      case '\b':
        if (cursor_column_ > 1) --cursor_column_;
        break;
      case '\a':
        break;
      default:
        PutCell(CursorScreenRow(), CursorScreenColumn(), static_cast<uint8_t>(ch),
                current_attribute_);
        if (cursor_column_ < window_.width()) {
          ++cursor_column_;
        } else {
          // The wrap comes at once, not with the next character: 80 characters and a line end in
          // an 80-column window move down two lines.
          cursor_column_ = 1;
          NextLine();
        }
    }
  }
  if (line_end) {
    cursor_column_ = 1;
    NextLine();
  }
}

}  // namespace platform
