/*
 * Brings a program up in dependent steps: shared services, then the configuration record, the node
 * number, the engine and the node information file. The configuration comes first because the
 * engine's network type and the node file's path are read from it. StopHost undoes the later
 * steps, either called directly or through the exit handler, and g_host_started tells the handler
 * whether anything is left to stop.
 */
#include "common/startup.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "common/dos_path_helpers.h"
#include "common/frame.h"
#include "common/keyword_index_words.h"
#include "common/parse_integer.h"
#include "common/run_lock.h"
#include "common/upcase.h"
#include "engine/engine.h"
#include "platform/console.h"
#include "platform/env.h"

namespace common {
namespace {

HostFile g_node_info_file;
bool g_host_started = false;

// A run that ends elsewhere than at its own StopHost (a fatal report, a stop
// while waiting for another station) stops the host on the way out, after
// nothing else of the run is left to do.
void StopHostAtExit() {
  if (g_host_started) StopHost();
}

constexpr std::string_view kConfigName = "MAKEWILD.DAT";

}  // namespace

void InitializeSharedServices(int min_rows) {
  platform::OpenConsole(min_rows);
  InitUpcaseTable();
  DetectMultitasker();
  InitKeywordCharSets();
}

bool LocateHost(HostConfig& config) {
  platform::Env* env = platform::CurrentEnv();
  PathText path;
  std::string home = env->GetVariable("WCHOME").value_or("");
  // A non-empty WCHOME is decisive: when the file can't be opened there, the search path is not
  // tried. An empty value counts as unset.
  if (!home.empty()) {
    path = PathText(home);
    path += "\\";
    path += kConfigName;
  } else if (!FindOnPath(kConfigName, &path)) {
    return false;
  }
  SetHomeDir(HomeDirText(WithBackslash(DirectoryPart(path.view()).view())));

  std::unique_ptr<platform::File> file;
  if (env->OpenFile(path.view(), platform::OpenAccess::kReadWrite, &file) != platform::kDosOk) {
    return false;
  }
  std::size_t done = 0;
  uint16_t status = file->ReadAt(0, config.data(), HostConfig::kRecordSize, &done);
  // A short read counts as failure even when the version character matches.
  bool read_whole = status == platform::kDosOk && done == HostConfig::kRecordSize;
  file->Close();  // an error on closing changes nothing
  if (config.VersionCharacter() != '4') {
    platform::LineOutput("Only compatible with Version 4.x of the BBS.", true);
    return false;
  }
  return read_whole;
}

bool StartHost() {
  if (!LocateHost(MutableHostConfig())) {
    platform::LineOutput("Unable to Open MAKEWILD.DAT.", true);
    return false;
  }

  int16_t node = 1;
  if (auto value = platform::CurrentEnv()->GetVariable("WCNODEID")) {
    // A missing or unreadable node number falls back to 1.
    if (!ParseInteger(*value, &node)) node = 1;
  }
  SetNodeId(node);

  // The station number is the same 16 bits taken as unsigned, so node -1 becomes station 65535.
  engine::StationNumber = static_cast<uint16_t>(node);
  engine::EngineStart(TheHostConfig().NetworkType(), engine::kMinimumBuffersOnly, 0);
  if (!engine::EngineOk()) {
    platform::LineOutput("Unable to Initialize ISAM engine.", true);
    return false;
  }

  PathText node_info = TheHostConfig().NodeInfoPath();
  node_info += "NODEINFO.DAT";
  OpenFile(g_node_info_file, node_info.view(), kNodeInfoRecordSize);
  // The static initializer runs once, so starting the host again after StopHost doesn't register a
  // second handler.
  static const bool registered = [] {
    std::atexit(StopHostAtExit);
    return true;
  }();
  (void)registered;
  g_host_started = true;
  return true;
}

void StopHost() {
  // Cleared before the teardown, so that an exit from within it doesn't enter StopHost again
  // through the exit handler.
  g_host_started = false;
  CloseFile(g_node_info_file);
  ReleaseRunLock();
  engine::EngineStop();
}

const HostFile& NodeInfoFile() { return g_node_info_file; }

}  // namespace common
