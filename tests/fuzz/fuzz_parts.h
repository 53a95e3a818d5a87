// How a fuzz input carries several files: every part but the last is a
// 16-bit little-endian length followed by that many bytes (fewer when the
// input ends first); the last part is whatever remains. The seed builder
// writes inputs the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz_support {

class InputParts {
 public:
  InputParts(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::vector<uint8_t> Next() {
    std::size_t length = 0;
    if (size_ - at_ >= 2) {
      length = static_cast<std::size_t>(data_[at_] | (data_[at_ + 1] << 8));
      at_ += 2;
    } else {
      at_ = size_;
    }
    if (length > size_ - at_) length = size_ - at_;
    std::vector<uint8_t> part(data_ + at_, data_ + at_ + length);
    at_ += length;
    return part;
  }
  std::vector<uint8_t> Rest() {
    std::vector<uint8_t> part(data_ + at_, data_ + size_);
    at_ = size_;
    return part;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

inline void AppendPart(std::string& out, const std::vector<uint8_t>& part) {
  const std::size_t length = part.size() < 0xFFFF ? part.size() : 0xFFFF;
  out.push_back(static_cast<char>(length & 0xFF));
  out.push_back(static_cast<char>(length >> 8));
  out.append(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(length));
}

inline void AppendRest(std::string& out, const std::vector<uint8_t>& part) {
  out.append(part.begin(), part.end());
}

}  // namespace fuzz_support
