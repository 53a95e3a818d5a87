// What a demo installation holds: its file areas and a stream of varied file
// records, made from a seed and nothing else (no file is touched here).
//
// Local areas lie on drive C: (C:\FILES\<dir>\); CD-ROM areas on drives D:
// to G:. A local area keeps its first files in its own directory (records
// without a path of their own, counted under "None" by Platter); later files
// of a local area and every file of a CD-ROM area name their own directory,
// at most kFilesPerDirectory files to a directory. A few CD-ROM records keep
// the drive letter in lower case, as some hosts store it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/host/file_record.h"
#include "tools/mkdemo/demo_random.h"

namespace mkdemo {

inline constexpr int kFilesPerDirectory = 250;
inline constexpr int kMaxAreas = 2000;

struct DemoArea {
  std::string name;  // at most 30 characters
  std::string path;  // DOS directory ending in a backslash
  char drive = 'C';  // upper case
  bool cd_rom = false;
};

// The `count` areas of an installation (1 to kMaxAreas), numbered from 1.
std::vector<DemoArea> MakeAreas(int count);

struct DemoFile {
  common::FileRecord record;
  // The DOS directory that holds the file (its own path or the area's).
  std::string directory;
  // Whether the file exists on disk, and its size there (the record's size
  // is sometimes stale, so that Restamp has something to refresh).
  bool on_disk = true;
  int32_t disk_size = 0;
};

class DemoFileMaker {
 public:
  DemoFileMaker(const std::vector<DemoArea>& areas, uint64_t seed);
  // The next record. Names are unique within an area for up to 1,679,616
  // files per area; the same name turns up in several areas now and then.
  DemoFile Next();

 private:
  std::string MakeName(int area, int serial);
  std::string MakeDescription();
  std::string MakeLongText();
  int32_t MakeSize();
  uint16_t MakeDownloads();

  const std::vector<DemoArea>& areas_;
  DemoRandom random_;
  std::vector<int> files_in_area_;
};

}  // namespace mkdemo
