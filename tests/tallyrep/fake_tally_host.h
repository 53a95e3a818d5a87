// A console frame and area catalogue for the report tests: cells drawn at
// fixed places land in an 80 x 25 grid, window lines are collected.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tallyrep/tally_report.h"

namespace tallyrep {

class FakeTallyHost : public TallyHost {
 public:
  struct Cell {
    char ch = ' ';
    uint8_t attribute = 0;
  };

  void PutText(std::string_view text, int row, int column, uint8_t attribute) override {
    for (std::size_t i = 0; i < text.size(); ++i) {
      Cell& cell = At(row, column + static_cast<int>(i));
      cell.ch = text[i];
      cell.attribute = attribute;
    }
    puts.push_back({row, column, std::string(text)});
  }
  uint8_t ColorOrMono(uint8_t color, uint8_t mono) override { return color_display ? color : mono; }
  void LineOutput(std::string_view line) override { lines.emplace_back(line); }
  void PaintAttribute(int count, int row, int column, uint8_t attribute) override {
    for (int i = 0; i < count; ++i) At(row, column + i).attribute = attribute;
  }
  int32_t EntryCount() override { return entry_count; }
  bool LookupAreaName(int16_t area, platform::Text<30>* name) override {
    auto it = area_names.find(area);
    if (it == area_names.end()) return false;
    *name = it->second;
    return true;
  }

  // The characters of `count` cells of a row from a column.
  std::string Row(int row, int column, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += At(row, column + i).ch;
    return s;
  }
  Cell& At(int row, int column) {
    EXPECT_TRUE(row >= 1 && row <= 25 && column >= 1 && column <= 80)
        << "cell outside the screen: " << row << "," << column;
    return grid[{row, column}];
  }

  struct Put {
    int row, column;
    std::string text;
  };
  bool color_display = true;
  int32_t entry_count = 0;
  std::map<int16_t, std::string> area_names;
  std::vector<std::string> lines;
  std::vector<Put> puts;
  std::map<std::pair<int, int>, Cell> grid;
};

}  // namespace tallyrep
