// Reads the host configuration (MAKEWILD.DAT) and the file areas
// (FILEAREA.DAT) from arbitrary bytes of any length, as start-up and the
// programs do: the configuration's fields, the paths built from them, and
// every area the configuration names (and a few it does not). Nothing may
// crash, read outside a buffer or leak.
//
// Input: MAKEWILD.DAT as a length-prefixed part, FILEAREA.DAT as the rest
// (fuzz_parts.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/frame/area_record.h"
#include "common/frame/dos_path_helpers.h"
#include "common/frame/host_config.h"
#include "common/frame/host_wiring.h"
#include "common/frame/startup.h"
#include "common/host/file_database.h"
#include "tests/fuzz/fuzz_parts.h"
#include "tests/support/memory_env.h"

namespace {

testing_support::MemoryEnv* g_env = nullptr;
constexpr int kMaxAreasRead = 300;

void ReadAreas(uint16_t file_area_count) {
  const int last = file_area_count < kMaxAreasRead ? file_area_count + 1 : kMaxAreasRead;
  volatile std::size_t sink = 0;
  for (int area = 0; area <= last; ++area) {
    common::AreaRecord record;
    if (common::LookupArea(static_cast<uint16_t>(area), &record)) {
      sink = sink + record.Name().size() + record.Path().size();
      sink = sink + common::WithBackslash(record.Path().view()).size();
    }
  }
  common::AreaRecord record;
  if (common::LookupArea(*g_env, common::HomeDir().view(), 0xFFFF, 0xFFFF, &record)) {
    sink = sink + record.Path().size();
  }
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_env = new testing_support::MemoryEnv();
  g_env->variables["WCHOME"] = "H";
  platform::SetCurrentEnv(g_env);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_support::InputParts parts(data, size);
  g_env->Put("H\\MAKEWILD.DAT", parts.Next());
  g_env->Put("H\\FILEAREA.DAT", parts.Rest());

  common::HostConfig& config = common::MutableHostConfig();
  config = common::HostConfig();
  if (common::LocateHost(config)) {
    volatile std::size_t sink = config.Version().size() + config.BoardName().size();
    common::FileDatabaseSettings settings = common::SettingsFromHostConfig();
    sink = sink + settings.file_db_path.size() + settings.file_db_options;
    std::string node_info(config.NodeInfoPath().view());
    node_info += "NODEINFO.DAT";
    sink = sink + node_info.size() + common::HomeDir().size();
    (void)sink;
    ReadAreas(config.FileAreaCount());
  }
  return 0;
}
