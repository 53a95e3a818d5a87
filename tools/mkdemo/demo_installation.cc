/*
 * Builds a complete demo installation under one host directory, with a subdirectory for each DOS
 * drive. BuildDemoInstallation settles the root, makes the directories and writes the fixed files
 * through a DemoWriter. It then starts the engine with a BufferedEnv as the current Env, and
 * AddFiles fills the database and creates the catalogued files. The current Env and the fatal
 * report are state of the whole process, so they are set just before the engine starts and put
 * back before the result is looked at. The sample list and the shell settings come last, because
 * they need the names gathered on the way.
 */
#include "tools/mkdemo/demo_installation.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "common/frame/area_record.h"
#include "common/frame/host_config.h"
#include "common/frame/startup.h"
#include "common/host/file_database.h"
#include "common/host/file_db_options.h"
#include "common/host/keyword_index_fields.h"
#include "common/host/keyword_index_words.h"
#include "common/host/locked_database.h"
#include "common/text/upcase.h"
#include "engine/engine.h"
#include "platform/stop_signals.h"
#include "tools/mkdemo/buffered_env.h"
#include "tools/mkdemo/demo_content.h"

namespace mkdemo {
namespace {

// The closing backslash matters: file names are appended directly to the host form of this path.
constexpr std::string_view kHomeDos = "C:\\WC40\\";
constexpr int kNodes = 4;
constexpr std::size_t kSampleNames = 10;

// A file database failure cannot be recovered from while building: report it
// and end the tool (the engine closes its tables at exit).
void ReportDemoFatal(std::string_view message, int16_t code) {
  // The length is passed because a string_view need not end in a zero byte.
  std::fprintf(stderr, "mkdemo: %.*s (engine error %d)\n", static_cast<int>(message.size()),
               message.data(), code);
  std::exit(1);
}

std::string DosError(uint16_t code) { return " (DOS error " + std::to_string(code) + ")"; }

// Creates directories and files below the installation's root.
class DemoWriter {
 public:
  DemoWriter(platform::Env& env, std::string root) : env_(env), root_(std::move(root)) {}

  const std::string& root() const { return root_; }

  // The host path of a DOS path on one of the demo's drives.
  std::string HostPathOf(std::string_view dos) const {
    // With the root /demo, "C:\WC40\" becomes "/demo/C/WC40/" and "C:" becomes "/demo/C". The loop
    // starts at 2 to leave out the colon. The path must begin with a drive letter, since clearing
    // the case bit is right for letters only.
    std::string host = root_ + "/";
    host += static_cast<char>(dos[0] & ~0x20);  // the drive letter, upper case
    for (std::size_t i = 2; i < dos.size(); ++i) host += dos[i] == '\\' ? '/' : dos[i];
    return host;
  }

  // Makes the host directory and every missing one above it (below the root).
  bool EnsureDirectory(std::string path, std::string* error) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    // AddFiles asks again for every file, so a directory already dealt with is answered from made_
    // without a system call.
    if (path.empty() || made_.count(path) != 0) return true;
    std::size_t slash = path.find_last_of('/');
    // Climbs only while the path is longer than the root: "/demo/C/WC40" leads to "/demo/C" and
    // "/demo" and stops. A missing parent of the root is not made, and creating the root then
    // fails.
    if (slash != std::string::npos && slash > 0 && path.size() > root_.size() &&
        !EnsureDirectory(path.substr(0, slash), error)) {
      return false;
    }
    uint8_t attributes = 0;
    uint16_t status = env_.FileAttributes(path, &attributes);
    if (status == platform::kDosOk && (attributes & platform::kAttrDirectory) == 0) {
      *error = path + " exists and is not a directory";
      return false;
    }
    // Any failed query is treated as a missing directory; if something else was wrong, the
    // creation fails and gives the error reported.
    if (status != platform::kDosOk) {
      status = env_.CreateDirectory(path);
      if (status != platform::kDosOk) {
        *error = "cannot create the directory " + path + DosError(status);
        return false;
      }
    }
    made_.insert(path);
    return true;
  }

  // Each step runs only if the one before it succeeded, so the error names the first failure.
  // Close is checked too, since a write may fail only there.
  bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::unique_ptr<platform::File> file;
    uint16_t status = env_.CreateFile(path, &file);
    std::size_t done = 0;
    if (status == platform::kDosOk) status = file->WriteAt(0, bytes.data(), bytes.size(), &done);
    if (status == platform::kDosOk && done != bytes.size()) status = platform::kDosGeneralFailure;
    if (file != nullptr && status == platform::kDosOk) status = file->Close();
    if (status != platform::kDosOk) *error = "cannot write " + path + DosError(status);
    return status == platform::kDosOk;
  }

  // A sparse file of `size` bytes.
  bool WriteSizedFile(const std::string& path, int32_t size, std::string* error) {
    std::unique_ptr<platform::File> file;
    uint16_t status = env_.CreateFile(path, &file);
    // Lengthens the new, empty file without writing data, so even a disc image of hundreds of
    // megabytes is made quickly.
    if (status == platform::kDosOk) status = file->Truncate(static_cast<uint64_t>(size));
    if (file != nullptr && status == platform::kDosOk) status = file->Close();
    if (status != platform::kDosOk) *error = "cannot write " + path + DosError(status);
    return status == platform::kDosOk;
  }

 private:
  platform::Env& env_;
  std::string root_;
  // Host paths without a closing slash, known to exist as directories. Entries are not checked
  // again, so the directories must stay in place during the build.
  std::set<std::string> made_;
};

std::vector<uint8_t> HostConfigBytes(const DemoOptions& options) {
  common::HostConfig config;
  config.SetVersion("4.00");
  config.SetBoardName(kBoardName);
  config.SetFileDbPath(kHomeDos);
  config.SetNodeInfoPath(kHomeDos);
  config.SetNetworkType(options.network_type);
  config.SetFileDbSaveMode(options.save_mode ? 2 : 0);
  config.SetFileAreaCount(static_cast<uint16_t>(options.areas));
  // AddFiles opens the database with the same path and option; change them in both places.
  config.SetFileDbOptions(common::kIndexLongDescriptions);
  return std::vector<uint8_t>(config.data(), config.data() + common::HostConfig::kRecordSize);
}

// The records carry no number of their own: the first is area 1, matching the a + 1 that
// DemoFileMaker puts in its records. The order of the list must therefore be kept.
std::vector<uint8_t> AreaFileBytes(const std::vector<DemoArea>& areas) {
  std::vector<uint8_t> bytes;
  for (const DemoArea& area : areas) {
    common::AreaRecord record;
    record.SetName(area.name);
    record.SetPath(area.path);
    bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
  }
  return bytes;
}

// Quotes a value for a POSIX shell. Within single quotes only the quote itself needs care: it
// closes the text, adds an escaped quote and opens the text again.
std::string Quoted(const std::string& value) {
  std::string quoted = "'";
  for (char c : value) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string EnvText(const std::string& root) {
  std::string text = "export WCHOME='C:\\WC40'\n";
  // For the root /demo and drive C the line reads export DOSDRIVE_C='/demo/C'. The root is
  // absolute by now, so the settings work from any directory.
  for (char drive : kDriveLetters) {
    text += std::string("export DOSDRIVE_") + drive + "=" + Quoted(root + "/" + drive) + "\n";
  }
  return text;
}

// A response file for Restamp: names of the demo (some in lower case, each
// with a remark after it, which Restamp ignores) and one that is not there.
std::string RestampList(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string name = names[i];
    // Picks positions 1, 4, 7 and so on for lower case.
    if (i % 3 == 1) {
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    list += name + "  catalogued by the demo\r\n";
  }
  list += "NOTHERE.ZIP  not in the file database\r\n";
  return list;
}

// Needs a running engine and expects the caller to have set the current Env. Returns true after a
// stop request as well, so a shortened build is finished like a full one.
bool AddFiles(DemoWriter& writer, const DemoOptions& options, const std::vector<DemoArea>& areas,
              DemoSummary* summary, std::string* error) {
  // The engine keeps file names to 64 characters, so the database is named by
  // its short DOS path, with drive C: mapped to the demo's own C directory.
  common::FileDatabaseSettings settings;
  settings.file_db_path = kHomeDos;
  // Must come before the database is opened, as that is when the DOS path has to lead to the
  // demo's directory.
  if (!platform::CurrentEnv()->SetVariable("DOSDRIVE_C", writer.HostPathOf("C:"))) {
    *error = "cannot map drive C: to " + writer.HostPathOf("C:");
    return false;
  }
  settings.file_db_options = common::kIndexLongDescriptions;
  if (!common::OpenFileDatabase(settings)) {
    *error = "cannot create the file database in " + settings.file_db_path;
    return false;
  }
  common::FileDatabase& database = *common::CurrentFileDatabase();
  DemoFileMaker maker(areas, options.seed);
  bool ok = true;
  // A stop request ends the build between two records; the database is
  // closed with what it holds.
  for (int i = 0; i < options.files && ok && !platform::StopRequested(); ++i) {
    DemoFile file = maker.Next();
    int32_t reference = 0;
    if (!database.Add(&reference, file.record.data())) continue;  // a name met twice
    ++summary->records;
    if (options.progress && summary->records % 100000 == 0) options.progress(summary->records);
    // Samples are taken only from files that are to be created, so with files_on_disk off the
    // Restamp list holds just the name that is not there.
    if (!file.on_disk || !options.files_on_disk) continue;
    if (summary->sample_names.size() < kSampleNames) {
      summary->sample_names.push_back(file.record.Name().str());
    }
    std::string directory = writer.HostPathOf(file.directory);
    ok = writer.EnsureDirectory(directory, error) &&
         writer.WriteSizedFile(directory + file.record.Name().str(), file.disk_size, error);
    if (ok) ++summary->on_disk;
  }
  // Reached after a failed file or a stop request too, and before the caller stops the engine.
  common::CloseFileDatabase();
  return ok;
}

}  // namespace

bool BuildDemoInstallation(platform::Env& env, const DemoOptions& options, DemoSummary* summary,
                           std::string* error) {
  std::string root = options.dir;
  // A relative directory is joined to the current one: "demo" in /work becomes "/work/demo". An
  // empty one means the current directory itself, once the closing slash is removed.
  if (root.empty() || root[0] != '/') {
    std::string cwd = env.WorkingDirectory();
    if (cwd.empty()) {
      *error = "cannot tell the current directory";
      return false;
    }
    root = cwd + "/" + root;
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  DemoWriter writer(env, root);

  uint8_t attributes = 0;
  // Checked before anything is created, so a refused call changes nothing. As MAKEWILD.DAT is
  // written early, a build that fails later is refused here when run again on the same root.
  if (env.FileAttributes(writer.HostPathOf("C:\\WC40\\MAKEWILD.DAT"), &attributes) ==
      platform::kDosOk) {
    *error = root + " holds a host installation already";
    return false;
  }
  if (!writer.EnsureDirectory(root, error)) return false;
  for (char drive : kDriveLetters) {
    if (!writer.EnsureDirectory(root + "/" + drive, error)) return false;
  }
  std::string home = writer.HostPathOf(kHomeDos);
  if (!writer.EnsureDirectory(home, error)) return false;

  std::vector<DemoArea> areas = MakeAreas(options.areas);
  for (const DemoArea& area : areas) {
    // Each area's own directory is made even if no file lands in it; the PART and DISK directories
    // below appear only when AddFiles puts a file there.
    if (!writer.EnsureDirectory(writer.HostPathOf(area.path), error)) return false;
  }
  if (!writer.WriteFile(home + "MAKEWILD.DAT", HostConfigBytes(options), error) ||
      !writer.WriteFile(home + "NODEINFO.DAT",
                        std::vector<uint8_t>(common::kNodeInfoRecordSize * kNodes, 0), error) ||
      !writer.WriteFile(home + "FILEAREA.DAT", AreaFileBytes(areas), error)) {
    return false;
  }

  common::InitUpcaseTable();
  common::InitKeywordCharSets();
  common::SetFatalReport(ReportDemoFatal);
  // The demo is built alone: unshared, with as many page buffers as the
  // engine will take, and the database files held in memory until closed.
  platform::Env* prior = platform::CurrentEnv();
  // Lives on this stack, so it must not stay the current Env after the return. The writer keeps
  // using env directly and is not buffered.
  BufferedEnv buffered(env);
  platform::SetCurrentEnv(&buffered);
  bool ok = engine::EngineStart(0, 0, 0) != 0;
  if (!ok) {
    *error = "cannot start the engine (error " + std::to_string(engine::EngineError()) + ")";
  } else {
    ok = AddFiles(writer, options, areas, summary, error);
    // The engine stops while the buffered Env is still current; the Env may be exchanged only
    // after that.
    engine::EngineStop();
  }
  platform::SetCurrentEnv(prior == platform::Env::Default() ? nullptr : prior);
  common::SetFatalReport(nullptr);
  // Returns only now, so that a failed build also leaves the Env and the fatal report restored.
  if (!ok) return false;

  summary->areas = options.areas;
  summary->env_text = EnvText(root);
  std::string list = RestampList(summary->sample_names);
  std::vector<uint8_t> env_bytes(summary->env_text.begin(), summary->env_text.end());
  // DEMO.ENV comes second and is written only if the list succeeded.
  return writer.WriteFile(root + "/RESTAMP.LST", std::vector<uint8_t>(list.begin(), list.end()),
                          error) &&
         writer.WriteFile(root + "/DEMO.ENV", env_bytes, error);
}

}  // namespace mkdemo
