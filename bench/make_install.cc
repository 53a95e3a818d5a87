// Builds a host installation of generated file records for the benchmarks,
// deterministic for its size.
//
//   bench_make_install DIR FILES [AREAS]
//
// Layout (the caller maps DOSDRIVE_C to DIR/c and DOSDRIVE_D..G to DIR/d..g):
//   C:\WC40\      MAKEWILD.DAT, NODEINFO.DAT, FILEAREA.DAT, ALLFILES.*
//   C:\FILES\Annn\  the files of area nnn that have no own directory
//   D:\..G:\CDnn\   the files with an own directory ("CD-ROM" drives)
// Records are added through the file database in a scattered order, so that
// key 1 order differs from record order as on a board that grew over years.
// A fifth of them carry a long description (two or three sections). Every
// record's file exists on disk with the record's size (sparse).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/area_record.h"
#include "common/file_database.h"
#include "common/file_record.h"
#include "common/host_config.h"
#include "engine/engine.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_make_install: %s\n", what.c_str());
  std::exit(1);
}

void WriteBytes(const fs::path& path, const void* data, std::size_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) Fail("cannot write " + path.string());
}

uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15u;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

const char* const kWords[] = {"utility", "archive",  "game",   "shareware", "graphics", "sound",
                              "driver",  "editor",   "backup", "network",   "modem",    "font",
                              "viewer",  "compiler", "demo",   "patch"};

std::string Words(uint64_t seed, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += kWords[Mix(seed + static_cast<uint64_t>(i)) % std::size(kWords)];
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Fail("usage: bench_make_install DIR FILES [AREAS]");
  const fs::path dir = argv[1];
  const int64_t files = std::atoll(argv[2]);
  const int areas = argc > 3 ? std::atoi(argv[3]) : 200;
  if (files < 1 || areas < 1 || areas > 9999) Fail("bad counts");

  common::HostConfig config;
  config.SetVersion("4.00");
  config.SetBoardName("Benchmark Board");
  config.SetFileDbPath("C:\\WC40\\");
  config.SetNodeInfoPath("C:\\WC40\\");
  config.SetFileAreaCount(static_cast<uint16_t>(areas));
  WriteBytes(dir / "c/WC40/MAKEWILD.DAT", config.data(), common::HostConfig::kRecordSize);
  const std::string node_info(241, '\0');
  WriteBytes(dir / "c/WC40/NODEINFO.DAT", node_info.data(), node_info.size());
  std::string catalogue;
  for (int a = 1; a <= areas; ++a) {
    common::AreaRecord area;
    char name[32], path[32];
    std::snprintf(name, sizeof name, "Area %d %s", a, kWords[a % std::size(kWords)]);
    std::snprintf(path, sizeof path, "C:\\FILES\\A%03d\\", a);
    area.SetName(name);
    area.SetPath(path);
    catalogue.append(reinterpret_cast<const char*>(area.bytes().data()), area.bytes().size());
  }
  WriteBytes(dir / "c/WC40/FILEAREA.DAT", catalogue.data(), catalogue.size());

  engine::EngineStart(0, engine::kMinimumBuffersOnly, 0);
  common::FileDatabaseSettings settings;
  settings.file_db_path = "C:\\WC40\\";
  if (!common::OpenFileDatabase(settings)) Fail("cannot create the file database");
  for (int64_t i = 0; i < files; ++i) {
    // The i-th record added is file number `n` of the collection.
    const int64_t n = (i * 7919) % files;
    const uint64_t h = Mix(static_cast<uint64_t>(n));
    char name[16];
    std::snprintf(name, sizeof name, "F%07lld.ZIP", static_cast<long long>(n % 10000000));
    common::FileRecord record;
    record.SetName(name);
    record.SetArea(static_cast<int16_t>(1 + h % static_cast<uint64_t>(areas)));
    record.SetSize(static_cast<int32_t>(h >> 40) % 5000000);
    record.SetDownloads(static_cast<uint16_t>((h >> 20) % 500));
    record.SetDate(static_cast<uint16_t>(34333 + (h >> 8) % 9000));
    record.SetTime(static_cast<int32_t>((h >> 16) % 86400));
    record.SetSortText(Words(h, 2));
    record.SetSortNumber(static_cast<int32_t>(n));
    record.SetText(Words(h >> 3, 6));
    for (int k = 0; k < static_cast<int>(h % 3); ++k) {
      record.SetKeyword(k, kWords[(h >> (k * 4)) % std::size(kWords)]);
    }
    if (h % 5 == 0) {
      std::string long_text = Words(h >> 7, 40 + static_cast<int>(h % 60));
      record.SetLongText({reinterpret_cast<const uint8_t*>(long_text.data()),
                          std::min<std::size_t>(long_text.size(), common::kLongTextMax)});
    }
    fs::path on_disk;
    if (h % 5 < 2) {
      char drive = static_cast<char>('D' + (h >> 50) % 4);
      char path[32];
      std::snprintf(path, sizeof path, "%c:\\CD%02d\\", drive, static_cast<int>((h >> 45) % 20));
      record.SetPath(path);
      on_disk = dir / std::string(1, static_cast<char>(drive - 'A' + 'a')) /
                (std::string(path + 3, 4)) / name;
    } else {
      char area_dir[16];
      std::snprintf(area_dir, sizeof area_dir, "A%03d", record.Area());
      on_disk = dir / "c/FILES" / area_dir / name;
    }
    int32_t reference = 0;
    if (!common::CurrentFileDatabase()->Add(&reference, record.data())) {
      Fail(std::string("not added: ") + name);
    }
    fs::create_directories(on_disk.parent_path());
    { std::ofstream touch(on_disk, std::ios::binary | std::ios::trunc); }
    fs::resize_file(on_disk, static_cast<uintmax_t>(record.Size()));
  }
  common::CloseFileDatabase();
  engine::EngineStop();
  std::printf("%lld records in %s\n", static_cast<long long>(files), dir.c_str());
  return 0;
}
