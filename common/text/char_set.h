// A set of code page 437 characters (256 bits), for word delimiters and the
// keyword index's word character classes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace common {

class CharSet {
 public:
  constexpr CharSet() = default;
  // The set of the characters of `chars`.
  static constexpr CharSet Of(std::string_view chars) {
    CharSet set;
    for (char c : chars) set.Add(static_cast<uint8_t>(c));
    return set;
  }

  constexpr void Add(uint8_t c) { bits_[c >> 6] |= uint64_t{1} << (c & 63); }
  constexpr void AddRange(uint8_t first, uint8_t last) {
    for (unsigned c = first; c <= last; ++c) Add(static_cast<uint8_t>(c));
  }
  constexpr void AddAll(const CharSet& other) {
    for (std::size_t i = 0; i < bits_.size(); ++i) bits_[i] |= other.bits_[i];
  }
  constexpr bool Contains(uint8_t c) const { return (bits_[c >> 6] >> (c & 63)) & 1; }
  constexpr bool Contains(char c) const { return Contains(static_cast<uint8_t>(c)); }

  friend constexpr bool operator==(const CharSet&, const CharSet&) = default;

 private:
  std::array<uint64_t, 4> bits_{};
};

}  // namespace common
