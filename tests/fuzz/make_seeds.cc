// Builds the seed corpora of the fuzz targets with the suite's own engine
// and host layer, in memory, and writes one file per seed:
//
//   make_seeds DIR   ->  DIR/table/*, DIR/var_record/*, DIR/keyword_index/*,
//                        DIR/host_files/*
//
// Each seed is laid out as its target reads its input (fuzz_parts.h).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/frame/area_record.h"
#include "common/frame/host_config.h"
#include "common/host/file_database.h"
#include "common/host/file_db_options.h"
#include "common/host/file_record.h"
#include "common/host/keyword_index_words.h"
#include "common/text/upcase.h"
#include "engine/engine.h"
#include "tests/fuzz/fuzz_parts.h"
#include "tests/support/memory_env.h"

namespace {

using fuzz_support::AppendPart;
using fuzz_support::AppendRest;

// The one in-memory file system behind both the engine and the host layer. Files stay here after
// their tables are closed, which is how the seed functions can copy them later.
testing_support::MemoryEnv g_env;
std::filesystem::path g_out;

// The engine error is printed for every failure, so it may say nothing about the cause when the
// failed step was not an engine call. The exit leaves seeds already written in place.
void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "make_seeds: %s failed (engine error %u)\n", what,
                 static_cast<unsigned>(engine::EngineError()));
    std::exit(1);
  }
}

void Write(const std::string& target, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(g_out / target);
  std::ofstream out(g_out / target / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A stream that could not be opened fails this test too, because its error state stays set
  // through the write.
  Require(out.good(), "writing a seed");
}

// AppendPart stores a 16-bit length and cuts a file after 65535 bytes, so the data and index files
// must stay within that to arrive whole. The dialog file comes last and has no such limit.
std::string TableSeed(const std::string& name, uint8_t options) {
  std::string seed(1, static_cast<char>(options));
  AppendPart(seed, g_env.Bytes(name + ".DAT"));
  AppendPart(seed, g_env.Bytes(name + ".IX"));
  AppendRest(seed, g_env.Bytes(name + ".DIA"));
  return seed;
}

// Zero padding makes the text order of the keys follow their numbers: Key(7, 4) is "K007". The
// width is compared before the unsigned subtraction, which could otherwise wrap. A number too long
// for the width loses its last digits: Key(1000, 4) would be "K100", the same as Key(100, 4).
std::string Key(int n, std::size_t width) {
  std::string digits = std::to_string(n);
  std::string key =
      "K" + std::string(width > digits.size() + 1 ? width - digits.size() - 1 : 0, '0') + digits;
  return key.substr(0, width);
}

// A table with `keys`, `entries` records each with one entry per index, and
// every `remove_every`-th record and its entries removed again.
void BuildTable(const std::string& name, std::vector<engine::KeyDescription> keys, int entries,
                int remove_every) {
  engine::TableCreate(name, 24, static_cast<uint16_t>(keys.size()), keys);
  Require(engine::EngineOk(), "TableCreate");
  engine::IsamTable* table = nullptr;
  engine::TableOpen(&table, name, false, false, false, false);
  Require(engine::EngineOk(), "TableOpen");
  std::vector<uint8_t> record(24, 0);
  for (int n = 1; n <= entries; ++n) {
    // The cast keeps the low eight bits, so record 300 stores 44.
    record[8] = static_cast<uint8_t>(n);
    int32_t number = 0;
    engine::RecordInsert(table, &number, record.data());
    Require(engine::EngineOk(), "RecordInsert");
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // An index with duplicates gets one key for up to three records: n = 3, 4 and 5 all give 1.
      // The removal loop below must use the same formula to name the entry inserted here.
      const int key = keys[i].duplicates ? n / 3 : n;
      engine::KeyInsert(table, static_cast<int>(i) + 1, number, Key(key, keys[i].key_length));
      Require(engine::EngineOk(), "KeyInsert");
    }
  }
  // With remove_every 0, n would stay at 0 for ever, so the middle test has to stop the loop.
  // Passing n as the record number relies on a new table numbering its records 1, 2, ... in insert
  // order. With 40 entries and 9, records 9, 18, 27 and 36 go.
  for (int n = remove_every; remove_every > 0 && n <= entries; n += remove_every) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const int key = keys[i].duplicates ? n / 3 : n;
      engine::KeyRemove(table, static_cast<int>(i) + 1, n, Key(key, keys[i].key_length));
      Require(engine::EngineOk(), "KeyRemove");
    }
    engine::RecordRemove(table, n);
    Require(engine::EngineOk(), "RecordRemove");
  }
  engine::TableClose(&table);
  Require(engine::EngineOk(), "TableClose");
}

// The result depends on n alone; BuildFileDatabase relies on this when it makes a record a second
// time to delete it.
common::FileRecord SampleRecord(int n) {
  common::FileRecord record;
  const std::string name = "FILE" + std::to_string(n) + (n % 2 ? ".ZIP" : ".TXT");
  record.SetName(name);
  record.SetSize(1000 * n + 17);
  record.SetDate(static_cast<uint16_t>(34000 + n));
  record.SetTime(3600 + n);
  record.SetArea(static_cast<int16_t>(1 + n % 3));
  record.SetText("Sample upload number " + std::to_string(n) + " with words");
  record.SetSortText("SORT" + std::to_string(n % 5));
  record.SetSortNumber(n);
  record.SetDownloads(static_cast<uint16_t>(n * 3));
  record.SetKeyword(0, "GAME");
  record.SetKeyword(1, "K" + std::to_string(n));
  if (n % 4 == 0) record.SetPath("D:\\FILES\\");
  if (n % 3 == 0) {
    std::string long_text;
    // Whole pieces of 22 characters are added, so the text can pass its target: n = 3 aims at 450
    // and gets 462, n = 9 aims at 1350 % 1201 = 149 and gets 154.
    while (long_text.size() < static_cast<std::size_t>(150 * n % 1201)) {
      long_text += "long description text ";
    }
    record.SetLongText(std::vector<uint8_t>(long_text.begin(), long_text.end()));
  }
  return record;
}

// The host's file database ALLFILES with `count` records, some deleted.
void BuildFileDatabase(int count) {
  common::FileDatabaseSettings settings;
  settings.file_db_options = common::kIndexLongDescriptions;
  Require(common::OpenFileDatabase(settings), "OpenFileDatabase");
  common::FileDatabase& db = *common::CurrentFileDatabase();
  std::vector<int32_t> references;
  for (int n = 1; n <= count; ++n) {
    common::FileRecord record = SampleRecord(n);
    int32_t reference = 0;
    Require(db.Add(&reference, record.data()), "FileDatabase::Add");
    references.push_back(reference);
  }
  // n counts from 1 but the vector from 0, hence n - 1. With 40 records, numbers 5, 12, 19, 26, 33
  // and 40 are deleted.
  for (int n = 5; n <= count; n += 7) {
    common::FileRecord record = SampleRecord(n);
    db.Delete(references[static_cast<std::size_t>(n - 1)], record.data());
    Require(engine::EngineOk(), "FileDatabase::Delete");
  }
  common::CloseFileDatabase();
}

void TableSeeds() {
  BuildTable("EMPTY", {{4, 0}}, 0, 0);
  Write("table", "empty", TableSeed("EMPTY", 0));
  BuildTable("ONE", {{4, 0}}, 40, 9);
  Write("table", "one_page", TableSeed("ONE", 0));
  // 300 entries are more than the 62 one page holds, so the root needs children.
  BuildTable("TWO", {{4, 0}}, 300, 0);
  Write("table", "two_levels", TableSeed("TWO", 0));
  // Same files as the seed before; only the option byte differs. 1 opens the table read-only, 4
  // shared.
  Write("table", "two_levels_read_only", TableSeed("TWO", 1));
  Write("table", "two_levels_shared", TableSeed("TWO", 4));
  BuildTable("FREE", {{4, 0}}, 300, 2);
  Write("table", "free_pages", TableSeed("FREE", 0));
  BuildTable("MIXED", {{10, 0}, {6, 1}}, 150, 11);
  Write("table", "two_indexes", TableSeed("MIXED", 0));
  Write("table", "allfiles", TableSeed("ALLFILES", 0));
}

// Tables caught in the middle of a change in save mode: every write after
// the first `writes` of the change fails, so the rollback cannot replay and
// the journal stays in the dialog file, as after a crash at that write.
void JournalSeeds() {
  const engine::KeyDescription keys[] = {{4, 0}, {6, 1}};
  for (int writes : {1, 2, 3, 4, 6, 9}) {
    const std::string name = "J" + std::to_string(writes);
    engine::TableCreate(name, 24, 2, keys);
    Require(engine::EngineOk(), "TableCreate");
    engine::IsamTable* table = nullptr;
    engine::TableOpen(&table, name, false, false, true, false);
    Require(engine::EngineOk(), "TableOpen in save mode");
    std::vector<uint8_t> record(24, 0);
    // 62 entries fill the root; the next insert splits it.
    for (int n = 1; n <= 62; ++n) {
      int32_t number = 0;
      engine::RecordInsert(table, &number, record.data());
      Require(engine::EngineOk(), "RecordInsert");
      engine::KeyInsert(table, 1, number, Key(n, 4));
      engine::KeyInsert(table, 2, number, Key(n / 4, 6));
      Require(engine::EngineOk(), "KeyInsert");
    }
    // 5 / 4 is 1, the key record 5 was given above. Index 1 is left alone and stays full for the
    // split.
    engine::KeyRemove(table, 2, 5, Key(5 / 4, 6));
    Require(engine::EngineOk(), "KeyRemove");
    // Set only now, so that building the table is not limited.
    g_env.FailWritesAfter(writes);
    // An insert that completes within the limit is followed by the next, until one fails. Only
    // index 1 gets these keys; no records are added for them.
    for (int n = 63; n <= 70 && engine::EngineOk(); ++n) {
      engine::KeyInsert(table, 1, n, Key(n, 4));
    }
    // Copied before the table is closed, while writes are still limited, so that closing cannot
    // alter the files first. Option byte 0 matters: RunTableInput grants save mode only when the
    // read-only bit is clear.
    Write("journal", "caught_after_" + std::to_string(writes) + "_writes", TableSeed(name, 0));
    g_env.FailWritesAfter(-1);
    engine::TableClose(&table);
    engine::ClearStatus();
  }
}

void VarRecordSeeds() {
  const std::vector<uint8_t>& data = g_env.Bytes("ALLFILES.DAT");
  Write("var_record", "allfiles", std::string(data.begin(), data.end()));
  std::string short_buffer(data.begin(), data.end());
  short_buffer[0] = static_cast<char>(short_buffer[0] | 1);
  Write("var_record", "allfiles_short_buffer", short_buffer);
}

void KeywordIndexSeeds() {
  const std::string words = "GAME ZIP ZIPPER file1 K12 long-description A.B.C 1994 (c)1994!";
  std::string seed;
  AppendPart(seed, g_env.Bytes("ALLFILES.QX"));
  seed += words;
  Write("keyword_index", "allfiles", seed);
  seed.clear();
  // An empty part still writes its two length bytes. Without them the reader would take "GA" from
  // the words as a length.
  AppendPart(seed, {});
  seed += words;
  Write("keyword_index", "new_file", seed);
}

void HostFileSeeds() {
  common::HostConfig config;
  config.SetVersion("4.00");
  config.SetBoardName("The Fuzzy Board");
  config.SetFileDbPath("C:\\WC40\\FILEDB\\");
  config.SetNodeInfoPath("C:\\WC40\\");
  config.SetNetworkType(2);
  config.SetFileDbSaveMode(2);
  config.SetFileAreaCount(3);
  config.SetFileDbOptions(common::kIndexLongDescriptions);
  std::string areas;
  for (int n = 1; n <= 3; ++n) {
    common::AreaRecord area;
    area.SetName("Area " + std::to_string(n));
    area.SetPath("C:\\FILES\\AREA" + std::to_string(n) + "\\");
    areas.append(area.bytes().begin(), area.bytes().end());
  }
  std::vector<uint8_t> whole(config.data(), config.data() + common::HostConfig::kRecordSize);
  std::string seed;
  AppendPart(seed, whole);
  seed += areas;
  Write("host_files", "three_areas", seed);
  seed.clear();
  // The iterator range needs a record of at least 1200 bytes; substr below clips by itself.
  AppendPart(seed, std::vector<uint8_t>(whole.begin(), whole.begin() + 1200));
  seed += areas.substr(0, 150);
  Write("host_files", "short_files", seed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  g_out = argv[1];
  platform::SetCurrentEnv(&g_env);
  common::InitUpcaseTable();
  common::InitKeywordCharSets();
  engine::StationNumber = 0;
  Require(engine::EngineStart(0, engine::kMinimumBuffersOnly, 0) != 0, "EngineStart");
  // Must come before the table, variable record and keyword seeds, which copy the ALLFILES files
  // it leaves in g_env.
  BuildFileDatabase(40);
  TableSeeds();
  JournalSeeds();
  VarRecordSeeds();
  KeywordIndexSeeds();
  HostFileSeeds();
  engine::EngineStop();
  return 0;
}
