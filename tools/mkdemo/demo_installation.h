// Writes a complete demo host installation below one directory DIR:
//
//   DIR/C/WC40/MAKEWILD.DAT   the host configuration (version 4.00)
//   DIR/C/WC40/NODEINFO.DAT   one 241-byte record per node
//   DIR/C/WC40/FILEAREA.DAT   the file areas (demo_content.h)
//   DIR/C/WC40/ALLFILES.*     the file database and its keyword index
//   DIR/C/FILES/...           the local areas' files
//   DIR/D ... DIR/G           the CD-ROM drives
//   DIR/DEMO.ENV              the environment a shell needs (WCHOME, DOSDRIVE_X)
//   DIR/RESTAMP.LST           a response file for Restamp with names of the demo
//
// The host sees C:\WC40\ as its home; drive X: is DIR/X through DOSDRIVE_X.
// Files on disk are sparse: they have their sizes but take no room.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/env.h"

namespace mkdemo {

struct DemoOptions {
  std::string dir;  // host path
  int files = 5000;
  int areas = 24;
  uint64_t seed = 1;
  uint8_t network_type = 0;
  bool save_mode = false;
  bool files_on_disk = true;  // false: the database alone, no file of it on disk
  // Called after every 100,000 records added (large builds take minutes).
  std::function<void(int64_t records)> progress;
};

struct DemoSummary {
  std::string env_text;  // the lines written to demo.env
  int64_t records = 0;   // records in the file database
  int64_t on_disk = 0;   // of them with their file on disk
  int areas = 0;
  std::vector<std::string> sample_names;  // the names in RESTAMP.LST
};

inline constexpr char kDriveLetters[] = {'C', 'D', 'E', 'F', 'G'};
inline constexpr char kBoardName[] = "Silicon Harbour BBS";

// Builds the installation; false with `*error` set when something cannot be
// written (DIR may then hold a partial installation). The engine must not be
// started by the caller: this starts and stops it. A stop request
// (stop_signals.h) ends the filling of the database between two records;
// the rest is built around the records it then holds.
bool BuildDemoInstallation(platform::Env& env, const DemoOptions& options, DemoSummary* summary,
                           std::string* error);

}  // namespace mkdemo
