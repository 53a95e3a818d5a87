// Catches the fatal reports of the database layer for the length of a test,
// so that in-process tests can see them without the program ending.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/host/locked_database.h"

namespace hostdb_testing {

struct FatalSeen {
  std::string message;
  int16_t code;
};

class FatalCapture {
 public:
  FatalCapture() {
    reports().clear();
    common::SetFatalReport(&Record);
  }
  ~FatalCapture() { common::SetFatalReport(nullptr); }
  FatalCapture(const FatalCapture&) = delete;
  FatalCapture& operator=(const FatalCapture&) = delete;

  static std::vector<FatalSeen>& reports() {
    static std::vector<FatalSeen> seen;
    return seen;
  }

 private:
  static void Record(std::string_view message, int16_t code) {
    reports().push_back({std::string(message), code});
  }
};

}  // namespace hostdb_testing
