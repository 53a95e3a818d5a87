// A full structural check of a keyword index file, for the maintenance tool.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace common {

struct KeywordIndexReport {
  uint64_t words = 0;                 // nodes reached from the bucket table
  uint64_t references = 0;            // references in all their lists
  std::vector<std::string> problems;  // one line each, at most kMaxProblems
  bool truncated = false;             // more problems than were kept
  static constexpr std::size_t kMaxProblems = 100;
  bool ok() const { return problems.empty(); }
};

// Walks every bucket's tree and every word's reference list of the keyword
// file and reports what a sound index never holds: a file shorter than its
// bucket table, positions outside the file or inside the table, nodes cut
// short, shared prefixes longer than the parent's word, words of 0 or more
// than 15 characters, a word in the wrong bucket or out of order in its
// tree, a node reached twice (loops), and reference lists that do not
// decode or do not lead back to position 0. `visit`, when given, receives
// each word with its references, newest first.
KeywordIndexReport CheckKeywordIndex(
    platform::File& file,
    const std::function<void(std::string_view word, const std::vector<int32_t>& references)>&
        visit = nullptr);

}  // namespace common
