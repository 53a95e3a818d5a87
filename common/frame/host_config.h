// The host's configuration record (the first record of MAKEWILD.DAT), the
// directory it was found in, and this run's node number.
//
// MAKEWILD.DAT is a file of fixed 4561-byte records. The suite reads the
// first record whole and interprets only these fields; every other byte is
// kept as read. Texts are length-prefixed (a length byte, then characters).
//
//   offset  size  field           meaning
//   0       1+98  Version         host version text; its first character (offset 1) must be "4"
//   99      1+30  BoardName       the board's name (head of the Tallyrep report)
//   130     1+135 FileDbPath      directory prefix of the file database, with its own
//                                 trailing backslash ("ALLFILES" is appended)
//   266     1+255 NodeInfoPath    directory prefix of NODEINFO.DAT ("NODEINFO.DAT" is appended)
//   687     1     NetworkType     engine network mode (0, 1 or 2); not 0: open the database shared
//   688     1     FileDbSaveMode  2: open the file database with the engine's save flag
//   1105    2     FileAreaCount   highest file-area number (unsigned)
//   1111    4     FileDbOptions   option bits; bit 19 (00080000h): index long descriptions too
//
// The capacities of the texts are the bytes up to the next field the suite
// knows; a length byte above the capacity is read as the capacity.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/text.h"

namespace common {

class HostConfig {
 public:
  static constexpr std::size_t kRecordSize = 4561;
  static constexpr std::size_t kVersionOffset = 0;
  static constexpr std::size_t kVersionCapacity = 98;
  static constexpr std::size_t kBoardNameOffset = 99;
  static constexpr std::size_t kBoardNameCapacity = 30;
  static constexpr std::size_t kFileDbPathOffset = 130;
  static constexpr std::size_t kFileDbPathCapacity = 135;
  static constexpr std::size_t kNodeInfoPathOffset = 266;
  static constexpr std::size_t kNodeInfoPathCapacity = 255;
  static constexpr std::size_t kNetworkTypeOffset = 687;
  static constexpr std::size_t kFileDbSaveModeOffset = 688;
  static constexpr std::size_t kFileAreaCountOffset = 1105;
  static constexpr std::size_t kFileDbOptionsOffset = 1111;

  // All bytes zero, as before start-up fills the record.
  HostConfig() : bytes_{} {}

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }

  platform::Text<98> Version() const { return Field<98>(kVersionOffset); }
  // The byte at offset 1: the first character of the version text.
  char VersionCharacter() const { return static_cast<char>(bytes_[1]); }
  platform::Text<30> BoardName() const { return Field<30>(kBoardNameOffset); }
  platform::Text<135> FileDbPath() const { return Field<135>(kFileDbPathOffset); }
  platform::Text<255> NodeInfoPath() const { return Field<255>(kNodeInfoPathOffset); }
  uint8_t NetworkType() const { return bytes_[kNetworkTypeOffset]; }
  uint8_t FileDbSaveMode() const { return bytes_[kFileDbSaveModeOffset]; }
  uint16_t FileAreaCount() const;
  uint32_t FileDbOptions() const;

  // For tools and tests that build a configuration.
  void SetVersion(std::string_view text) { SetField(kVersionOffset, kVersionCapacity, text); }
  void SetBoardName(std::string_view text) { SetField(kBoardNameOffset, kBoardNameCapacity, text); }
  void SetFileDbPath(std::string_view text) {
    SetField(kFileDbPathOffset, kFileDbPathCapacity, text);
  }
  void SetNodeInfoPath(std::string_view text) {
    SetField(kNodeInfoPathOffset, kNodeInfoPathCapacity, text);
  }
  void SetNetworkType(uint8_t value) { bytes_[kNetworkTypeOffset] = value; }
  void SetFileDbSaveMode(uint8_t value) { bytes_[kFileDbSaveModeOffset] = value; }
  void SetFileAreaCount(uint16_t value);
  void SetFileDbOptions(uint32_t value);

 private:
  template <std::size_t Max>
  platform::Text<Max> Field(std::size_t offset) const {
    return platform::Text<Max>::FromField(bytes_.data() + offset, Max);
  }
  void SetField(std::size_t offset, std::size_t capacity, std::string_view text);

  std::array<uint8_t, kRecordSize> bytes_;
};

// The host configuration of this run: zero until start-up has read it,
// read-only afterwards.
const HostConfig& TheHostConfig();
HostConfig& MutableHostConfig();  // start-up, and tests that set up a host

// The directory MAKEWILD.DAT was found in: ends in one backslash, or empty
// when it was found in the current directory under its bare name.
using HomeDirText = platform::Text<128>;
const HomeDirText& HomeDir();
void SetHomeDir(const HomeDirText& directory);

// This run's node number (the engine's station number). Kept as parsed,
// even outside 1..250: the engine refuses such a number when it opens a
// shared table.
int16_t NodeId();
void SetNodeId(int16_t node);

}  // namespace common
