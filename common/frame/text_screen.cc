/*
 * Passes drawing calls on to the platform console; Shown answers false in line mode, so that
 * callers may skip drawing at fixed places.
 */
#include "common/frame/text_screen.h"

#include "platform/console.h"

namespace common {

void ConsoleTextScreen::PutText(std::string_view text, int row, int column, uint8_t attribute) {
  platform::PutText(text, row, column, attribute);
}

uint8_t ConsoleTextScreen::ColorOrMono(uint8_t color, uint8_t mono) {
  return platform::ColorOrMono(color, mono);
}

bool ConsoleTextScreen::Shown() { return !platform::CurrentConsole().line_mode(); }

}  // namespace common
