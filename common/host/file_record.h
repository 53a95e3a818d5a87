// The host's record of one file in the ALLFILES file database.
//
// A record is a fixed part of 310 bytes followed by LongTextLength bytes of
// text, at most 1511 bytes in all. FileRecord holds the whole 1511-byte
// buffer as read and gives typed access to the fields the suite uses; every
// other byte (the gaps, the bytes behind each string's text, the unused
// tail) is carried unchanged. Strings are length-prefixed (platform/text.h).
//
//   offset  size  field           meaning
//   0       4     -               the engine's record handling; never touched
//   4       4     Size            file size in bytes, signed 32-bit
//   8       13    Name            up to 12 characters, 8.3 name without directory
//   21      15    -               not used by the suite
//   36      2     Date            day number, days since 1 January 1900
//   38      4     Time            seconds since midnight, signed 32-bit
//   42      6     -               not used by the suite
//   48      26    SortText        up to 25 characters, first part of key 4
//   74      4     SortNumber      signed 32-bit, second part of key 4
//   78      76    Text            up to 75 characters
//   154     2     LongTextLength  bytes of LongText, unsigned 16-bit
//   156     2     -               not used by the suite
//   158     2     Downloads       unsigned 16-bit
//   160     2     -               not used by the suite
//   162     2     Area            file area number (1-based), signed 16-bit
//   164     66    Keywords        six strings of up to 10 characters, 11 bytes apart
//   230     80    Path            up to 79 characters; the file's own directory
//                                 ending in a backslash, empty for the area's
//   310     n     LongText        n = LongTextLength bytes
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/text.h"

namespace common {

inline constexpr std::size_t kFileRecordFixedLength = 310;
inline constexpr std::size_t kFileRecordMaxLength = 1511;
inline constexpr std::size_t kLongTextMax = kFileRecordMaxLength - kFileRecordFixedLength;
inline constexpr int kKeywordCount = 6;

class FileRecord {
 public:
  using Bytes = std::array<uint8_t, kFileRecordMaxLength>;

  FileRecord() : bytes_{} {}
  // A record from the first `length` bytes of `data` (at most 1511); the rest
  // of the buffer is zero.
  static FileRecord FromBytes(std::span<const uint8_t> data);

  // The whole buffer, for reading a record into it and writing it out.
  Bytes& bytes() { return bytes_; }
  const Bytes& bytes() const { return bytes_; }
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }

  int32_t Size() const;
  void SetSize(int32_t v);
  platform::Text<12> Name() const;
  void SetName(std::string_view v);
  uint16_t Date() const;
  void SetDate(uint16_t v);
  int32_t Time() const;
  void SetTime(int32_t v);
  platform::Text<25> SortText() const;
  void SetSortText(std::string_view v);
  int32_t SortNumber() const;
  void SetSortNumber(int32_t v);
  platform::Text<75> Text() const;
  void SetText(std::string_view v);
  // The stored length; a damaged value above 1201 is kept as it is here.
  uint16_t LongTextLength() const;
  // The long text; its length is LongTextLength cut to the 1201 bytes the
  // buffer holds.
  std::span<const uint8_t> LongText() const;
  // Stores the text (cut to 1201 bytes) and its length.
  void SetLongText(std::span<const uint8_t> text);
  uint16_t Downloads() const;
  void SetDownloads(uint16_t v);
  int16_t Area() const;
  void SetArea(int16_t v);
  // Keyword i, 0 to 5.
  platform::Text<10> Keyword(int i) const;
  void SetKeyword(int i, std::string_view v);
  platform::Text<79> Path() const;
  void SetPath(std::string_view v);

  // 310 + LongTextLength as the field says: the record's length when it is
  // sound, and what a damaged one claims (a checker compares its chain with it).
  std::size_t DeclaredLength() const;
  // DeclaredLength, never more than the 1511 the buffer holds: the bytes
  // stored for this record, whatever a damaged length field says.
  std::size_t RecordLength() const;
  // RecordLength of the record whose buffer (1511 bytes) starts at `record`,
  // read in place.
  static std::size_t RecordLengthAt(const uint8_t* record);

 private:
  Bytes bytes_;
};

// The four index keys of the file database, upper-cased and padded exactly as
// the host builds them (at most 35 characters each).
using FileKey = platform::Text<35>;
// Key 1 (15, unique): area, name padded to 12.
FileKey AreaNameKey(const FileRecord& record);
// Key 2 (15, unique): name padded to 12, area.
FileKey NameAreaKey(const FileRecord& record);
// The key-2 text for a name and an area, as a name search builds it.
FileKey NameAreaKey(std::string_view name, int16_t area);
// Key 3 (11, duplicates): area, date, time.
FileKey AreaDateTimeKey(const FileRecord& record);
// Key 4 (30, duplicates): sort text padded to 25, sort number.
FileKey SortKey(const FileRecord& record);
// Key `number` (1 to 4); the empty text for any other number.
FileKey BuildFileKey(const FileRecord& record, int number);

}  // namespace common
