// Where a program draws text at fixed places of the screen: the console
// while it runs, a grid of cells in tests.
#pragma once

#include <cstdint>
#include <string_view>

namespace common {

class TextScreen {
 public:
  virtual ~TextScreen() = default;
  virtual void PutText(std::string_view text, int row, int column, uint8_t attribute) = 0;
  // `color` on a colour display, `mono` on a monochrome one.
  virtual uint8_t ColorOrMono(uint8_t color, uint8_t mono) = 0;
  // False when text at fixed places is never seen (line mode): what a walk
  // would draw there record by record may then be left undrawn.
  virtual bool Shown() { return true; }
};

}  // namespace common
