// Length-prefixed texts of code page 437 characters.
//
// The host keeps every text as one length byte followed by up to a fixed
// maximum of characters; assigning a longer value cuts it at the maximum.
// Text<Max> is that type in memory: a fixed array, no allocation, so it can be
// used freely inside engine operations.
//
// On disk a Text<Max> field is 1 + Max bytes:
//
//   offset  size  meaning
//   0       1     length n (a stored n above Max is read as Max)
//   1       n     characters
//   1 + n   ...   not significant, kept by the record that owns the bytes
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

template <std::size_t Max = 255>
class Text {
  static_assert(Max >= 1 && Max <= 255, "a length byte counts at most 255 characters");

 public:
  static constexpr std::size_t kMax = Max;

  constexpr Text() = default;
  Text(std::string_view s) { Assign(s); }  // NOLINT: cutting conversion is the point
  Text(const char* s) : Text(std::string_view(s)) {}
  Text(const std::string& s) : Text(std::string_view(s)) {}
  template <std::size_t M>
  Text(const Text<M>& other) : Text(other.view()) {}  // NOLINT

  void Assign(std::string_view s) {
    length_ = static_cast<uint8_t>(std::min(s.size(), Max));
    if (length_ > 0) std::memcpy(chars_.data(), s.data(), length_);  // an empty view may hold null
  }

  // Reads a length-prefixed field of `capacity` characters (1 + capacity
  // bytes); a length byte above the capacity or above Max is cut.
  static Text FromField(const uint8_t* field, std::size_t capacity) {
    std::size_t n = std::min<std::size_t>(field[0], capacity);
    return Text(std::string_view(reinterpret_cast<const char*>(field + 1), n));
  }
  // Writes the text as a length-prefixed field of `capacity` characters,
  // cutting it there; bytes after the text are left as they were.
  void ToField(uint8_t* field, std::size_t capacity) const {
    std::size_t n = std::min<std::size_t>(length_, capacity);
    field[0] = static_cast<uint8_t>(n);
    std::memcpy(field + 1, chars_.data(), n);
  }

  std::string_view view() const { return std::string_view(chars_.data(), length_); }
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  const char* data() const { return chars_.data(); }
  char* data() { return chars_.data(); }

  // 0-based access; the host's 1-based positions are converted by callers.
  char operator[](std::size_t i) const { return chars_[i]; }
  char& operator[](std::size_t i) { return chars_[i]; }
  uint8_t byte(std::size_t i) const { return static_cast<uint8_t>(chars_[i]); }

  // Sets the length; new characters (when growing) are blanks. Cut at Max.
  void Resize(std::size_t n, char fill = ' ') {
    n = std::min(n, Max);
    for (std::size_t i = length_; i < n; ++i) chars_[i] = fill;
    length_ = static_cast<uint8_t>(n);
  }

  Text& operator+=(std::string_view s) {
    std::size_t n = std::min(s.size(), Max - length_);
    if (n > 0) std::memcpy(chars_.data() + length_, s.data(), n);
    length_ = static_cast<uint8_t>(length_ + n);
    return *this;
  }
  Text& operator+=(char c) { return *this += std::string_view(&c, 1); }
  template <std::size_t M>
  Text& operator+=(const Text<M>& s) {
    return *this += s.view();
  }

  friend Text operator+(Text a, std::string_view b) { return a += b; }
  friend Text operator+(Text a, char b) { return a += b; }
  template <std::size_t M>
  friend Text operator+(Text a, const Text<M>& b) {
    return a += b.view();
  }

  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

  // Unsigned byte order, a shorter text first on an equal prefix: the order of
  // keys in the engine's indexes.
  friend std::strong_ordering operator<=>(const Text& a, const Text& b) {
    std::size_t n = std::min(a.size(), b.size());
    int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);  // memcmp compares unsigned
    if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.size() <=> b.size();
  }

 private:
  uint8_t length_ = 0;
  std::array<char, Max> chars_{};
};

using Text255 = Text<255>;

}  // namespace platform
