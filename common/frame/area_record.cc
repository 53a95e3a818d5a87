/*
 * Converts an area record's name and path between raw bytes and text, and reads one such record
 * out of FILEAREA.DAT. The short LookupArea supplies this run's environment, home directory and
 * area count to the long one, which fills the caller's record only after a complete read.
 */
#include "common/frame/area_record.h"

#include <memory>
#include <string>

#include "common/frame/host_config.h"

namespace common {
namespace {

constexpr std::size_t kName = 0;
constexpr std::size_t kPath = 31;

}  // namespace

platform::Text<30> AreaRecord::Name() const {
  return platform::Text<30>::FromField(&bytes_[kName], 30);
}
void AreaRecord::SetName(std::string_view v) { platform::Text<30>(v).ToField(&bytes_[kName], 30); }

platform::Text<AreaRecord::kPathMax> AreaRecord::Path() const {
  return platform::Text<kPathMax>::FromField(&bytes_[kPath], kPathMax);
}
void AreaRecord::SetPath(std::string_view v) {
  platform::Text<kPathMax>(v).ToField(&bytes_[kPath], kPathMax);
}

bool LookupArea(platform::Env& env, std::string_view home_dir, uint16_t file_area_count,
                uint16_t area, AreaRecord* record) {
  if (area == 0 || area > file_area_count) return false;
  std::string path(home_dir);
  // The name is appended as it stands, so home_dir must already end in a separator.
  path += "FILEAREA.DAT";
  std::unique_ptr<platform::File> file;
  if (env.OpenFile(path, platform::OpenAccess::kReadOnly, &file) != platform::kDosOk) return false;
  AreaRecord::Bytes bytes;
  std::size_t done = 0;
  // Area 3 starts at (3 - 1) * 119 = 238; the check above keeps area 0 from wrapping the
  // subtraction.
  uint64_t offset = uint64_t{area - 1u} * kAreaRecordLength;
  uint16_t error = file->ReadAt(offset, bytes.data(), bytes.size(), &done);
  file->Close();  // errors of the close are of no concern after a read
  if (error != platform::kDosOk || done != bytes.size()) return false;
  record->bytes() = bytes;
  return true;
}

bool LookupArea(uint16_t area, AreaRecord* record) {
  return LookupArea(*platform::CurrentEnv(), HomeDir().view(), TheHostConfig().FileAreaCount(),
                    area, record);
}

}  // namespace common
