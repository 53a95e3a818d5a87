/*
 * Turns the raw bytes of a file record into typed values and back, and derives index keys from
 * them. Each getter decodes straight from the one buffer and each setter encodes into it, so no
 * second copy of a field can go stale. The key builders read through the getters and keep nothing
 * in the record. A caller that needs the key of the old contents must therefore build it before
 * changing a field.
 */
#include "common/host/file_record.h"

#include <algorithm>
#include <cstring>

#include "common/host/key_encoding.h"
#include "common/text/text_format.h"
#include "common/text/upcase.h"
#include "platform/bytes.h"

namespace common {
namespace {

// Byte offsets into the buffer, fixed by the stored format. A string of up to N characters takes N
// + 1 bytes, its length first, so the sort text at 48 ends where the sort number starts, at 74.
constexpr std::size_t kSize = 4;
constexpr std::size_t kName = 8;
constexpr std::size_t kDate = 36;
constexpr std::size_t kTime = 38;
constexpr std::size_t kSortText = 48;
constexpr std::size_t kSortNumber = 74;
constexpr std::size_t kText = 78;
constexpr std::size_t kLongTextLength = 154;
constexpr std::size_t kDownloads = 158;
constexpr std::size_t kArea = 162;
constexpr std::size_t kKeywords = 164;
// One length byte and 10 characters; six of them fill 164 to 229, right up to the path.
constexpr std::size_t kKeywordStride = 11;
constexpr std::size_t kPath = 230;

template <std::size_t Max>
platform::Text<Max> ReadField(const uint8_t* field) {
  return platform::Text<Max>::FromField(field, Max);
}
template <std::size_t Max>
void WriteField(uint8_t* field, std::string_view v) {
  platform::Text<Max>(v).ToField(field, Max);
}

// Upper-cased and filled with blanks to `width`; a longer text is taken whole.
platform::Text255 KeyText(std::string_view text, uint8_t width) {
  return PadRightBlanks(UpcaseText(text).view(), width);
}

}  // namespace

FileRecord FileRecord::FromBytes(std::span<const uint8_t> data) {
  FileRecord record;
  // Input beyond the buffer is dropped. The test for zero keeps memcpy away from the null pointer
  // that an empty span may carry.
  std::size_t n = std::min(data.size(), kFileRecordMaxLength);
  if (n > 0) std::memcpy(record.bytes_.data(), data.data(), n);
  return record;
}

int32_t FileRecord::Size() const { return platform::LoadI32(&bytes_[kSize]); }
void FileRecord::SetSize(int32_t v) { platform::StoreI32(&bytes_[kSize], v); }
platform::Text<12> FileRecord::Name() const { return ReadField<12>(&bytes_[kName]); }
void FileRecord::SetName(std::string_view v) { WriteField<12>(&bytes_[kName], v); }
uint16_t FileRecord::Date() const { return platform::LoadU16(&bytes_[kDate]); }
void FileRecord::SetDate(uint16_t v) { platform::StoreU16(&bytes_[kDate], v); }
// Offset 38 is not a multiple of four, so the value goes through the load and store helpers and
// not through an int32_t pointer.
int32_t FileRecord::Time() const { return platform::LoadI32(&bytes_[kTime]); }
void FileRecord::SetTime(int32_t v) { platform::StoreI32(&bytes_[kTime], v); }
platform::Text<25> FileRecord::SortText() const { return ReadField<25>(&bytes_[kSortText]); }
void FileRecord::SetSortText(std::string_view v) { WriteField<25>(&bytes_[kSortText], v); }
int32_t FileRecord::SortNumber() const { return platform::LoadI32(&bytes_[kSortNumber]); }
void FileRecord::SetSortNumber(int32_t v) { platform::StoreI32(&bytes_[kSortNumber], v); }
platform::Text<75> FileRecord::Text() const { return ReadField<75>(&bytes_[kText]); }
void FileRecord::SetText(std::string_view v) { WriteField<75>(&bytes_[kText], v); }

uint16_t FileRecord::LongTextLength() const { return platform::LoadU16(&bytes_[kLongTextLength]); }
// The span points into this record's buffer: it must not outlive the record, and a later
// SetLongText changes the bytes under it.
std::span<const uint8_t> FileRecord::LongText() const {
  std::size_t n = std::min<std::size_t>(LongTextLength(), kLongTextMax);
  return std::span<const uint8_t>(&bytes_[kFileRecordFixedLength], n);
}
// A shorter text leaves the tail of the former one in the buffer; only the stored length marks
// where the new text ends.
void FileRecord::SetLongText(std::span<const uint8_t> text) {
  std::size_t n = std::min(text.size(), kLongTextMax);
  if (n > 0) std::memcpy(&bytes_[kFileRecordFixedLength], text.data(), n);
  platform::StoreU16(&bytes_[kLongTextLength], static_cast<uint16_t>(n));
}

uint16_t FileRecord::Downloads() const { return platform::LoadU16(&bytes_[kDownloads]); }
void FileRecord::SetDownloads(uint16_t v) { platform::StoreU16(&bytes_[kDownloads], v); }
int16_t FileRecord::Area() const { return platform::LoadI16(&bytes_[kArea]); }
void FileRecord::SetArea(int16_t v) { platform::StoreI16(&bytes_[kArea], v); }

platform::Text<10> FileRecord::Keyword(int i) const {
  // The range is tested before the cast, which would turn a negative index into a huge offset.
  // Keyword 2 starts at 164 + 11 * 2 = 186.
  if (i < 0 || i >= kKeywordCount) return {};
  return ReadField<10>(&bytes_[kKeywords + kKeywordStride * static_cast<std::size_t>(i)]);
}
void FileRecord::SetKeyword(int i, std::string_view v) {
  if (i < 0 || i >= kKeywordCount) return;
  WriteField<10>(&bytes_[kKeywords + kKeywordStride * static_cast<std::size_t>(i)], v);
}

platform::Text<79> FileRecord::Path() const { return ReadField<79>(&bytes_[kPath]); }
void FileRecord::SetPath(std::string_view v) { WriteField<79>(&bytes_[kPath], v); }

// Can reach 310 + 65535 = 65845, far past the buffer, so it must not be used to size a copy from
// it; RecordLength is for that. A length field of 2000 declares 2310 bytes here and gives 1511
// there.
std::size_t FileRecord::DeclaredLength() const { return kFileRecordFixedLength + LongTextLength(); }
std::size_t FileRecord::RecordLength() const {
  return std::min(DeclaredLength(), kFileRecordMaxLength);
}
std::size_t FileRecord::RecordLengthAt(const uint8_t* record) {
  return std::min(kFileRecordFixedLength + platform::LoadU16(record + kLongTextLength),
                  kFileRecordMaxLength);
}

FileKey NameAreaKey(std::string_view name, int16_t area) {
  // The padding puts the area at the same place in each key for names of up to 12 characters.
  // Without it, the area bytes of a short name would be compared with the letters of a longer one.
  platform::Text255 key = KeyText(name, 12);
  key += PackedInt16(static_cast<uint16_t>(area));
  return FileKey(key.view());
}

FileKey AreaNameKey(const FileRecord& record) {
  // The area leads, so index order groups the files of an area and sorts them by name within it.
  // Area 1 packs to 80 80 A0 (hex), and the 12 name characters follow. The cast keeps the bits, so
  // a negative area sorts after the positive ones.
  platform::Text255 key(PackedInt16(static_cast<uint16_t>(record.Area())).view());
  key += KeyText(record.Name().view(), 12);
  return FileKey(key.view());
}

FileKey NameAreaKey(const FileRecord& record) {
  return NameAreaKey(record.Name().view(), record.Area());
}

FileKey AreaDateTimeKey(const FileRecord& record) {
  // Three fixed-width parts of 3, 3 and 5 characters, the most significant first, so comparing the
  // key as text orders by area, then day, then second.
  platform::Text255 key(PackedInt16(static_cast<uint16_t>(record.Area())).view());
  key += PackedInt16(record.Date());
  key += PackedInt32(record.Time());
  return FileKey(key.view());
}

FileKey SortKey(const FileRecord& record) {
  platform::Text255 key = KeyText(record.SortText().view(), 25);
  // The packed number keeps its signed order, so among equal sort texts a negative number comes
  // before zero.
  key += PackedInt32(record.SortNumber());
  return FileKey(key.view());
}

FileKey BuildFileKey(const FileRecord& record, int number) {
  switch (number) {
    case 1:
      return AreaNameKey(record);
    case 2:
      return NameAreaKey(record);
    case 3:
      return AreaDateTimeKey(record);
    case 4:
      return SortKey(record);
    default:
      return {};
  }
}

}  // namespace common
