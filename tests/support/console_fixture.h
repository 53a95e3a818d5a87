// A test console installed as the current one for the length of a test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"

namespace console_testing {

class ScopedConsole {
 public:
  ScopedConsole(int rows, platform::Display display) : console_(rows, display) {
    platform::SetCurrentConsole(&console_);
  }
  ~ScopedConsole() { platform::SetCurrentConsole(nullptr); }
  ScopedConsole(const ScopedConsole&) = delete;
  ScopedConsole& operator=(const ScopedConsole&) = delete;

  platform::Console& console() { return console_; }
  const platform::ScreenModel& screen() const { return console_.screen(); }
  // Row text from `column` on, `length` characters.
  std::string Text(int row, int column, int length) const {
    return console_.screen().RowText(row).substr(static_cast<std::size_t>(column - 1),
                                                 static_cast<std::size_t>(length));
  }
  uint8_t AttributeAt(int row, int column) const {
    return console_.screen().cell(row, column).attribute;
  }
  // True when every cell of the row has `attribute`.
  bool RowHasAttribute(int row, uint8_t attribute) const {
    for (int column = 1; column <= 80; ++column) {
      if (AttributeAt(row, column) != attribute) return false;
    }
    return true;
  }

 private:
  platform::Console console_;
};

}  // namespace console_testing
