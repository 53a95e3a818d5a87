// isamtool check NAME --host: the engine's check of the ALLFILES table and
// the host checks over it and its keyword index ALLFILES.QX.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/frame/host_config.h"
#include "common/host/file_db_options.h"
#include "common/host/keyword_index_words.h"
#include "common/text/upcase.h"
#include "engine/engine.h"
#include "engine/table_check.h"
#include "engine/table_locks.h"
#include "platform/env.h"
#include "tools/isamtool/commands.h"
#include "tools/isamtool/hex.h"
#include "tools/isamtool/host_check.h"
#include "tools/isamtool/progress.h"

namespace isamtool {
namespace {

constexpr char kTableName[] = "ALLFILES";

bool IsDirectory(const std::string& name) {
  uint8_t attributes = 0;
  return platform::CurrentEnv()->FileAttributes(name, &attributes) == platform::kDosOk &&
         (attributes & platform::kAttrDirectory) != 0;
}

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\' || path.back() == ':');
}

// The directory part of a table name with its separator; empty for a bare name.
std::string DirectoryOf(const std::string& base) {
  std::size_t end = base.find_last_of("/\\:");
  return end == std::string::npos ? std::string() : base.substr(0, end + 1);
}

enum class ConfigRead { kAbsent, kRead, kUnusable };

// FileDbOptions from a MAKEWILD.DAT; kUnusable when it is there but cannot be
// read as far as the options, or is not a version 4 configuration.
ConfigRead ReadFileDbOptions(const std::string& path, uint32_t* options) {
  std::unique_ptr<platform::File> file;
  uint16_t error = platform::CurrentEnv()->OpenFile(path, platform::OpenAccess::kReadOnly, &file);
  if (error == platform::kDosFileNotFound || error == platform::kDosPathNotFound) {
    return ConfigRead::kAbsent;
  }
  if (error != platform::kDosOk) return ConfigRead::kUnusable;
  auto config = std::make_unique<common::HostConfig>();
  std::size_t done = 0;
  error = file->ReadAt(0, config->data(), common::HostConfig::kRecordSize, &done);
  file->Close();
  if (error != platform::kDosOk || done < common::HostConfig::kFileDbOptionsOffset + 4 ||
      config->VersionCharacter() != '4') {
    return ConfigRead::kUnusable;
  }
  *options = config->FileDbOptions();
  return ConfigRead::kRead;
}

// Opens the table for the check. Without a station number: read-only, which
// the engine refuses (10440) for a table whose dialog file holds the slots of
// sharing stations. As station `station` of network mode 2: shared, under a
// read lock held to the end, so that no station changes the table while it is
// checked. Says why and answers null when that fails.
engine::IsamTable* OpenForCheck(const std::string& base, uint16_t station) {
  engine::StationNumber = station;
  if (!StartEngine(station == 0 ? 0 : 2)) return nullptr;
  engine::IsamTable* table = nullptr;
  engine::TableOpen(&table, base, /*read_only=*/station == 0, false, false,
                    /*shared=*/station != 0);
  if (!engine::EngineOk()) {
    std::cerr << "isamtool: cannot open " << base << ": " << ErrorText() << "\n";
    SayDamageSite();
    if (engine::EngineError() == engine::kErrReadOnlyDialog) {
      std::cerr << "isamtool: the table is shared: check it as a station with --station N\n";
    }
    StopEngine();
    return nullptr;
  }
  if (station == 0) return table;
  engine::TableReadLock(table);
  if (!engine::EngineOk()) {
    std::cerr << "isamtool: cannot lock " << base << " for reading: " << ErrorText() << "\n";
    CloseAndStop(&table);
    return nullptr;
  }
  return table;
}

void CloseAfterCheck(engine::IsamTable** table) {
  if (engine::TableHasReadLock(*table)) engine::TableUnlock(*table);
  CloseAndStop(table);
}

}  // namespace

std::string HostTableBase(const std::string& name) {
  if (!IsDirectory(name)) return name;
  std::string base = name;
  if (!EndsInSeparator(base)) base += base.find('/') != std::string::npos ? '/' : '\\';
  return base + kTableName;
}

uint32_t HostFileDbOptions(const std::string& base, std::optional<bool> long_words,
                           std::ostream& out) {
  if (long_words) return *long_words ? common::kIndexLongDescriptions : 0;
  const std::string config_path = DirectoryOf(base) + "MAKEWILD.DAT";
  uint32_t options = 0;
  if (ReadFileDbOptions(config_path, &options) == ConfigRead::kUnusable) {
    out << "note: " << config_path
        << " is not a readable version 4 configuration; long texts are taken as not indexed "
           "(see --long-words)\n";
    return 0;
  }
  return options;
}

int CheckHostTable(engine::IsamTable* table, const std::string& base, uint32_t file_db_options,
                   std::ostream& out, Progress* progress) {
  if (progress != nullptr) progress->Start("checking the table", 0);
  std::vector<std::string> violations = engine::TableCheck(table);
  engine::ClearStatus();
  for (const std::string& violation : violations) out << violation << "\n";
  int total = static_cast<int>(violations.size());
  const std::string keyword_path = base + ".QX";
  std::unique_ptr<platform::File> keyword_file;
  uint16_t error = platform::CurrentEnv()->OpenFile(keyword_path, platform::OpenAccess::kReadOnly,
                                                    &keyword_file);
  if (error != platform::kDosOk) {
    std::cerr << "isamtool: cannot open " << keyword_path << ": "
              << DosErrorText(error, keyword_path, /*writable=*/false) << "\n";
    keyword_file.reset();
    ++total;
  }
  total += CheckHostDatabase(table, keyword_file.get(), file_db_options, out, progress).violations;
  if (keyword_file != nullptr) keyword_file->Close();
  if (progress != nullptr) progress->Finish();
  return total;
}

int RunHostCheck(const Arguments& args) {
  std::string name;
  std::optional<bool> long_words;
  uint16_t station = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--host") continue;
    if (arg == "--long-words" || arg == "--no-long-words") {
      long_words = arg == "--long-words";
    } else if (arg == "--station" && i + 1 < args.size()) {
      std::optional<int32_t> number = ParseInt32(args[++i]);
      if (!number || *number < 1 || *number > engine::MaxStations) {
        name.clear();
        break;
      }
      station = static_cast<uint16_t>(*number);
    } else if (arg.starts_with("--") || !name.empty()) {
      name.clear();
      break;
    } else {
      name = arg;
    }
  }
  if (name.empty()) {
    std::cerr << "usage: isamtool check NAME --host [--long-words | --no-long-words] "
                 "[--station N]\n";
    return 2;
  }
  common::InitUpcaseTable();
  common::InitKeywordCharSets();

  const std::string base = HostTableBase(name);
  uint32_t options = HostFileDbOptions(base, long_words, std::cout);
  engine::IsamTable* table = OpenForCheck(base, station);
  if (table == nullptr) return 1;
  Progress progress;
  int total = CheckHostTable(table, base, options, std::cout, &progress);
  if (total == 0) std::cout << "ok\n";
  CloseAfterCheck(&table);
  return total == 0 ? 0 : 1;
}

}  // namespace isamtool
