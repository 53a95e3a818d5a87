/*
 * Finds the host installation, starts the engine on it and stops it again. LocateHost reads and
 * checks the configuration record; StartHost takes the network mode and the node info path from it
 * and adds the node number. InitializeSharedServices comes before StartHost in a program's
 * opening. g_host_started ties StartHost, StopHost and the exit handler together, so that a run
 * ending midway still stops the host.
 */
#include "common/frame/startup.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "common/frame/dos_path_helpers.h"
#include "common/frame/frame.h"
#include "common/frame/host_wiring.h"
#include "common/host/keyword_index_words.h"
#include "common/host/page_buffers.h"
#include "common/host/run_lock.h"
#include "common/text/parse_integer.h"
#include "common/text/upcase.h"
#include "engine/engine.h"
#include "engine/error_meaning.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/env.h"
#include "platform/standard_error.h"

namespace common {
namespace {

HostFile g_node_info_file;
// True from the end of a successful StartHost until StopHost begins.
bool g_host_started = false;

// A run that ends elsewhere than at its own StopHost (a fatal report, a stop
// while waiting for another station) stops the host on the way out, after
// nothing else of the run is left to do.
void StopHostAtExit() {
  // After a normal StopHost the flag is already false and the exit handler does nothing.
  if (g_host_started) StopHost();
}

constexpr std::string_view kConfigName = "MAKEWILD.DAT";

// A text of the configuration as it can be shown on standard error: its
// printable ASCII as is, every other byte as \xHH.
std::string Shown(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : text) {
    auto byte = static_cast<uint8_t>(c);
    // A backslash is escaped too, as \x5C, so that an escape in the output cannot be mistaken for
    // text of the file.
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    }
  }
  return shown;
}

// Beside "Only compatible with Version 4.x of the BBS.": the file, what
// was read of it and what a version 4 configuration holds instead.
void ReportOtherVersion(std::string_view path, const HostConfig& config, std::size_t done,
                        uint16_t status) {
  std::string host;
  std::string where(path);
  if (platform::CurrentEnv()->HostPath(path, &host) == platform::kDosOk) where += " (" + host + ")";
  const std::string read =
      std::to_string(done) + " of " + std::to_string(HostConfig::kRecordSize) + " bytes read" +
      (status != platform::kDosOk ? " (DOS error " + std::to_string(status) + ")" : std::string());
  // With this few bytes the byte at kVersionOffset + 1 was not read, so no version text is quoted.
  if (done <= HostConfig::kVersionOffset + 1) {
    platform::ReportToStandardError(
        where + ": no version text (" + read + "); a version 4.x configuration record is " +
        std::to_string(HostConfig::kRecordSize) + " bytes, its version text beginning with \"4\"");
    return;
  }
  const char first = config.VersionCharacter();
  platform::ReportToStandardError(
      where + ": the version text reads \"" + Shown(config.Version().view()) +
      "\" (first character \"" + Shown(std::string_view(&first, 1)) +
      "\"); a 4.x version (first character \"4\") is expected; " + read);
}

}  // namespace

void InitializeSharedServices(int min_rows) {
  platform::OpenConsole(min_rows);
  InitUpcaseTable();
  DetectMultitasker();
  InitKeywordCharSets();
  ConnectHostToFrame();
}

bool LocateHost(HostConfig& config) {
  platform::Env* env = platform::CurrentEnv();
  PathText path;
  std::string home = env->GetVariable("WCHOME").value_or("");
  // An empty WCHOME counts as not set. One that is set is final: when the file is missing there,
  // no other directory is searched and the open below fails.
  if (!home.empty()) {
    path = PathText(home);
    path += "\\";
    path += kConfigName;
  } else if (!FindOnPath(kConfigName, &path)) {
    std::string directory = env->WorkingDirectory();
    platform::ReportToStandardError(
        std::string(kConfigName) + " was not found: WCHOME is not set, and it is not in the " +
        "current directory (" + (directory.empty() ? "unknown" : directory) +
        "), the program's directory or a directory of PATH");
    return false;
  }
  // Derived from the path found, and set before the file is opened, so HomeDir stays changed even
  // when a later step here fails.
  SetHomeDir(HomeDirText(WithBackslash(DirectoryPart(path.view()).view())));

  std::unique_ptr<platform::File> file;
  if (uint16_t status = env->OpenFile(path.view(), platform::OpenAccess::kReadWrite, &file);
      status != platform::kDosOk) {
    platform::ReportToStandardError(
        "cannot open " + std::string(path.view()) + " (DOS error " + std::to_string(status) +
        "): " + platform::ExplainOpenFailure(path.view(), /*writable=*/true));
    return false;
  }
  std::size_t done = 0;
  uint16_t status = file->ReadAt(0, config.data(), HostConfig::kRecordSize, &done);
  bool read_whole = status == platform::kDosOk && done == HostConfig::kRecordSize;
  file->Close();  // an error on closing changes nothing
  // The version is tested before the length: a short record of another version gets the version
  // message, and only one whose version character is 4 reaches the length test below.
  if (config.VersionCharacter() != '4') {
    platform::LineOutput("Only compatible with Version 4.x of the BBS.", true);
    ReportOtherVersion(path.view(), config, done, status);
    return false;
  }
  if (!read_whole) {
    platform::ReportToStandardError("cannot read " + std::string(path.view()) + ": " +
                                    std::to_string(done) + " of " +
                                    std::to_string(HostConfig::kRecordSize) +
                                    " bytes read (DOS error " + std::to_string(status) + ")");
  }
  return read_whole;
}

bool StartHost() {
  // The record goes straight into the program's host configuration, which supplies the network
  // mode and the node info path further down.
  if (!LocateHost(MutableHostConfig())) {
    // Follows every failure of LocateHost, so a host of another version shows this line as well as
    // the version message.
    platform::LineOutput("Unable to Open MAKEWILD.DAT.", true);
    return false;
  }

  int16_t node = 1;
  if (auto value = platform::CurrentEnv()->GetVariable("WCNODEID")) {
    // Sets 1 again, so that nothing a failed parse may have left in node is used.
    if (!ParseInteger(*value, &node)) node = 1;
  }
  SetNodeId(node);

  // The node number doubles as the engine's station number, and is set before EngineStart so that
  // the engine comes up as that station.
  engine::StationNumber = static_cast<uint16_t>(node);
  engine::EngineStart(TheHostConfig().NetworkType(), kProgramPageBuffers, 0);
  if (!engine::EngineOk()) {
    platform::ReportToStandardError("the engine did not start in network mode " +
                                    std::to_string(TheHostConfig().NetworkType()) + " as station " +
                                    std::to_string(node) + ": " +
                                    engine::ErrorWithMeaning(engine::EngineError()));
    platform::LineOutput("Unable to Initialize ISAM engine.", true);
    return false;
  }

  PathText node_info = TheHostConfig().NodeInfoPath();
  node_info += "NODEINFO.DAT";
  // When this open fails the run ends with g_host_started still false, so the exit handler does
  // not call StopHost for a half-started host.
  OpenFile(g_node_info_file, node_info.view(), kNodeInfoRecordSize);
  // Registered once, however often StartHost succeeds. Exit handlers run in reverse order of
  // registration, so one registered after this, such as that of a staged file first created later,
  // runs while the host is still up.
  static const bool registered = [] {
    std::atexit(StopHostAtExit);
    return true;
  }();
  (void)registered;
  g_host_started = true;
  return true;
}

void StopHost() {
  // Cleared first: if closing NODEINFO.DAT ends the run, the exit handler must not enter StopHost
  // a second time.
  g_host_started = false;
  CloseFile(g_node_info_file);
  ReleaseRunLock();
  engine::EngineStop();
}

const HostFile& NodeInfoFile() { return g_node_info_file; }

}  // namespace common
