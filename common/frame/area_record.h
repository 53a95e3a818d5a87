// The host's record of one file area in FILEAREA.DAT.
//
// FILEAREA.DAT is a flat file of 119-byte records without a header; area n
// (counting from 1) is the record at offset (n - 1) * 119. The suite reads
// the name and the directory; every other byte is carried unchanged.
//
//   offset  size  field  meaning
//   0       31    Name   up to 30 characters
//   31      1+n   Path   length-prefixed directory of the area's files, ending
//                        in a backslash; at most 87 characters fit the record
//   32+n    ...   -      not used by the suite
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/env.h"
#include "platform/text.h"

namespace common {

inline constexpr std::size_t kAreaRecordLength = 119;

class AreaRecord {
 public:
  using Bytes = std::array<uint8_t, kAreaRecordLength>;
  static constexpr std::size_t kPathMax = kAreaRecordLength - 32;

  AreaRecord() : bytes_{} {}

  Bytes& bytes() { return bytes_; }
  const Bytes& bytes() const { return bytes_; }

  platform::Text<30> Name() const;
  void SetName(std::string_view v);
  // A stored length beyond the record is cut at the record's end.
  platform::Text<kPathMax> Path() const;
  void SetPath(std::string_view v);

 private:
  Bytes bytes_;
};

// Reads area `area` from `home_dir` + "FILEAREA.DAT". Not found, without
// opening the file, for an area above `file_area_count` (unsigned) and for
// area 0, which names no record; not found when the file cannot be opened or
// does not hold the whole 119-byte record. `*record` is changed only when
// found.
bool LookupArea(platform::Env& env, std::string_view home_dir, uint16_t file_area_count,
                uint16_t area, AreaRecord* record);
// The same for this run's host: HomeDir and HostConfig's FileAreaCount.
bool LookupArea(uint16_t area, AreaRecord* record);

}  // namespace common
