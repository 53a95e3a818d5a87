// `isamtool repair` on damaged tables: the file database rebuilt from its
// records (--host) and a generic table rebuilt from what its old trees hold.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/host/file_database.h"
#include "common/host/file_record.h"
#include "common/host/var_record.h"
#include "engine/engine.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fatal_capture.h"
#include "tests/support/station_process.h"

namespace {

using common::FileRecord;
using startup_testing::ProgramResult;

struct ToolResult {
  int status = -1;
  std::string output;
};

ToolResult RunIsamtool(const std::string& arguments) {
  ToolResult result;
  std::string command = std::string(WC_ISAMTOOL_PATH) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 512> chunk;
  std::size_t n = 0;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
    result.output.append(chunk.data(), n);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

FileRecord MakeRecord(int i) {
  FileRecord record;
  char name[16];
  std::snprintf(name, sizeof name, "F%05d.ZIP", i);
  record.SetName(name);
  record.SetArea(static_cast<int16_t>(1 + i % 5));
  record.SetSize(1000 + i);
  record.SetDate(static_cast<uint16_t>(40000 + i % 17));
  record.SetTime(i * 37);
  record.SetSortText(i % 3 == 0 ? "SAME" : name);
  record.SetSortNumber(i % 4);
  record.SetText("a demo file");
  // Every seventh record is long enough for a chain of several sections.
  if (i % 7 == 0) record.SetLongText(std::vector<uint8_t>(600 + i % 50, 'x'));
  return record;
}

using EntrySet = std::set<std::pair<std::string, int32_t>>;

// A file database of `count` records with every third one deleted again;
// `live` receives the records that stay.
class HostRepairTest : public engine_testing::EngineTest {
 public:
  // For the damage of the cases.
  using EngineTest::Bytes;
  using EngineTest::I32At;
  using EngineTest::Open;
  using EngineTest::Patch;
  using EngineTest::PatchI32;
  const testing_support::TempDir& dir() const { return dir_; }
  const std::map<int32_t, FileRecord>& live() const { return live_; }

 protected:
  void Build(int count) {
    ASSERT_TRUE(common::OpenFileDatabase(Settings()));
    common::FileDatabase& db = *common::CurrentFileDatabase();
    for (int i = 0; i < count; ++i) {
      FileRecord record = MakeRecord(i);
      int32_t reference = 0;
      ASSERT_TRUE(db.Add(&reference, record.data())) << i;
      if (i % 3 == 1) {
        db.Delete(reference, record.data());
        ASSERT_TRUE(engine::EngineOk());
      } else {
        live_[reference] = record;
      }
    }
    common::CloseFileDatabase();
  }
  common::FileDatabaseSettings Settings() const {
    common::FileDatabaseSettings settings;
    settings.file_db_path = dir_.path() + "/";
    return settings;
  }
  std::string Table() const { return dir_.Join("ALLFILES"); }
  EntrySet Expected(int key) const {
    EntrySet set;
    for (const auto& [reference, record] : live_) {
      set.insert({std::string(common::BuildFileKey(record, key).view()), reference});
    }
    return set;
  }
  // Every entry of every index, read back through the file database.
  std::array<EntrySet, 4> Stored() {
    std::array<EntrySet, 4> sets;
    EXPECT_TRUE(common::OpenFileDatabase(Settings()));
    common::FileDatabase* db = common::CurrentFileDatabase();
    if (db == nullptr) return sets;
    for (int key = 1; key <= 4; ++key) {
      db->RewindIndex(key);
      int32_t reference = 0;
      common::KeyText text;
      while (db->NextEntry(key, &reference, &text)) {
        sets[key - 1].insert({std::string(text.view()), reference});
      }
    }
    // Each record reads back as it was stored.
    for (const auto& [reference, record] : live_) {
      FileRecord back;
      db->ReadRecord(reference, back.data());
      EXPECT_EQ(back.bytes(), record.bytes()) << reference;
    }
    common::CloseFileDatabase();
    return sets;
  }
  void ExpectRepairedAndComplete(const ToolResult& repair) {
    EXPECT_EQ(repair.status, 0) << repair.output;
    EXPECT_NE(repair.output.find("repaired"), std::string::npos) << repair.output;
    ToolResult check = RunIsamtool("check " + Table());
    EXPECT_EQ(check.status, 0) << check.output;
    ToolResult host_check = RunIsamtool("check " + Table() + " --host");
    EXPECT_EQ(host_check.status, 0) << host_check.output;
    std::array<EntrySet, 4> stored = Stored();
    for (int key = 1; key <= 4; ++key) EXPECT_EQ(stored[key - 1], Expected(key)) << "key " << key;
  }
  // Stores `record` as a chain that no index names; answers its number.
  int32_t AddUnindexed(const FileRecord& record) {
    engine::IsamTable* table = Open("ALLFILES");
    if (table == nullptr) return 0;
    int32_t reference = 0;
    common::AddVarRecord(table, &reference, record.data(),
                         static_cast<uint16_t>(record.DeclaredLength()));
    EXPECT_TRUE(engine::EngineOk()) << engine::EngineError();
    engine::TableClose(&table);
    return reference;
  }
  // A line of the repair's output about record `reference`.
  static std::string RecordLine(int32_t reference, const FileRecord& record) {
    return "record " + std::to_string(reference) + " (area " + std::to_string(record.Area()) +
           ", \"" + std::string(record.Name().view()) + "\"): ";
  }
  hostdb_testing::FatalCapture fatal_;
  std::map<int32_t, FileRecord> live_;
};

TEST_F(HostRepairTest, ClearsInUseFlagAndRebuildsEveryIndex) {
  Build(300);
  Patch("ALLFILES.DAT", engine::kInUseFlagOffset, {1});
  ToolResult refused = RunIsamtool("check " + Table());
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.output.find("10010"), std::string::npos) << refused.output;
  ExpectRepairedAndComplete(RunIsamtool("repair " + Table() + " --host"));
}

// Damage as a crash outside save mode leaves it, one kind per case.
TEST_F(HostRepairTest, MendsDamagedIndexesAndHeaders) {
  struct Case {
    const char* what;
    std::function<void(HostRepairTest&)> damage;
  };
  const Case cases[] = {
      {"index file gone",
       [](HostRepairTest& t) { std::remove(t.dir().Join("ALLFILES.IX").c_str()); }},
      {"index pages zeroed",
       [](HostRepairTest& t) {
         std::string ix = t.Bytes("ALLFILES.IX");
         for (std::size_t i = 6658; i < ix.size(); ++i) ix[i] = 0;
         t.dir().WriteFile("ALLFILES.IX", ix);
       }},
      {"key headers damaged",
       [](HostRepairTest& t) {
         t.PatchI32("ALLFILES.IX", 12, 600);
         t.PatchI32("ALLFILES.IX", 16, 9999);
       }},
      {"key header page size at the bottom of its range",
       [](HostRepairTest& t) { t.PatchI32("ALLFILES.IX", 12, INT32_MIN); }},
      {"data header stale",
       [](HostRepairTest& t) {
         // The header as last saved before records were added: highest too
         // small and a free chain that loops.
         int32_t highest = t.I32At("ALLFILES.DAT", 8);
         t.PatchI32("ALLFILES.DAT", 8, highest - 3);
         t.PatchI32("ALLFILES.DAT", 4, 77);
         t.Patch("ALLFILES.DAT", engine::kInUseFlagOffset, {1});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    live_.clear();
    for (const char* file : {"ALLFILES.DAT", "ALLFILES.IX", "ALLFILES.QX", "ALLFILES.DIA"}) {
      std::remove(dir_.Join(file).c_str());
    }
    Build(200);
    c.damage(*this);
    ExpectRepairedAndComplete(RunIsamtool("repair " + Table() + " --host"));
  }
}

// A crash outside save mode after a new record took the head of the free
// chain: the header and the indexes on disk are those of the last unlock.
TEST_F(HostRepairTest, NeitherFreesNorRevivesRecordsWhenTheStoredHeadWasReused) {
  Build(90);
  ASSERT_TRUE(common::OpenFileDatabase(Settings()));
  common::FileDatabase& db = *common::CurrentFileDatabase();
  for (int i = 0; i < 3; ++i) {
    auto victim = live_.begin();
    FileRecord record = victim->second;
    db.Delete(victim->first, record.data());
    ASSERT_TRUE(engine::EngineOk());
    live_.erase(victim);
  }
  common::CloseFileDatabase();
  const std::string header = Bytes("ALLFILES.DAT").substr(0, engine::kDataHeaderSize);
  const std::string index = Bytes("ALLFILES.IX");
  ASSERT_NE(I32At("ALLFILES.DAT", 0), -1);
  ASSERT_TRUE(common::OpenFileDatabase(Settings()));
  int32_t reference = 0;
  FileRecord added = MakeRecord(5000);
  ASSERT_TRUE(common::CurrentFileDatabase()->Add(&reference, added.data()));
  common::CloseFileDatabase();
  std::string dat = Bytes("ALLFILES.DAT");
  dat.replace(0, header.size(), header);
  dat[engine::kInUseFlagOffset] = 1;
  dir_.WriteFile("ALLFILES.DAT", dat);
  dir_.WriteFile("ALLFILES.IX", index);
  ToolResult repair = RunIsamtool("repair " + Table() + " --host");
  EXPECT_NE(repair.output.find("the old indexes are intact"), std::string::npos) << repair.output;
  // The new record in the old head counts as free (its add was not
  // acknowledged); the rest of the old chain is found again by its links,
  // so that no deleted record comes back.
  EXPECT_NE(repair.output.find("free chain: 4 records of the rest of the chain recovered"),
            std::string::npos)
      << repair.output;
  EXPECT_NE(repair.output.find(" 0 dropped;"), std::string::npos) << repair.output;
  ExpectRepairedAndComplete(repair);
}

// A deletion cut short outside save mode: the keys and the first section
// are still there, a later section is free already (and may be reused);
// further on, that section is freed (a free-chain link now fills its first
// bytes) but the data header on disk is still the one from before, so the
// free chain does not reach it. Either way the record is left out.
TEST_F(HostRepairTest, DoesNotIndexARecordWhoseDeletionWasCutShort) {
  struct Case {
    bool stale_header;
    const char* reason;
    bool salvage;
  };
  for (const Case& c : {Case{false, " is free", false}, Case{true, " is no continuation", false},
                        Case{true, " is no continuation", true}}) {
    SCOPED_TRACE(c.reason);
    live_.clear();
    Build(60);
    auto cut = live_.end();
    for (auto it = live_.begin(); it != live_.end(); ++it) {
      if (it->second.LongTextLength() > 0) cut = it;
    }
    ASSERT_NE(cut, live_.end());
    const std::size_t l = common::kFileSectionLength;
    const int32_t next = I32At("ALLFILES.DAT", static_cast<std::size_t>(cut->first) * l + l - 4);
    ASSERT_GT(next, 0);
    const std::string header = Bytes("ALLFILES.DAT").substr(0, l);
    engine::IsamTable* table = Open("ALLFILES");
    ASSERT_NE(table, nullptr);
    engine::RecordRemove(table, next);
    ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
    engine::TableClose(&table);
    if (c.stale_header) {
      ASSERT_NE(Bytes("ALLFILES.DAT")[static_cast<std::size_t>(next) * l], 1);
      dir_.WriteFile("ALLFILES.DAT", header + Bytes("ALLFILES.DAT").substr(l));
    }
    Patch("ALLFILES.DAT", engine::kInUseFlagOffset, {1});
    const int32_t reference = cut->first;
    const FileRecord record = cut->second;
    live_.erase(cut);
    const std::string salvage = dir_.Join("SALVAGE.TXT");
    ToolResult repair =
        RunIsamtool("repair " + Table() + " --host" + (c.salvage ? " --salvage " + salvage : ""));
    EXPECT_NE(repair.output.find("record " + std::to_string(reference) + " (area " +
                                 std::to_string(record.Area()) + ", \"" +
                                 std::string(record.Name().view()) +
                                 "\"): its section chain cannot be rebuilt: section " +
                                 std::to_string(next) + c.reason),
              std::string::npos)
        << repair.output;
    ExpectRepairedAndComplete(repair);
    ToolResult check = RunIsamtool("check " + Table() + " --host");
    if (c.salvage) {
      // Written out, and its sections are free again.
      EXPECT_NE(repair.output.find("written to the salvage file, its sections freed"),
                std::string::npos)
          << repair.output;
      EXPECT_EQ(dir_.ReadFile("SALVAGE.TXT")
                    .find(std::to_string(reference) + "\t" + std::to_string(record.Area()) + "\t" +
                          std::string(record.Name().view()) + "\t"),
                0u);
      EXPECT_EQ(check.output.find("note: "), std::string::npos) << check.output;
    } else {
      // Kept where it is, unindexed, for the sysop.
      EXPECT_NE(repair.output.find("kept unindexed in the data file"), std::string::npos)
          << repair.output;
      EXPECT_NE(check.output.find("(the first is " + std::to_string(reference) + ")"),
                std::string::npos)
          << check.output;
    }
    for (const char* ext : {".DAT", ".IX", ".DIA", ".QX"})
      std::remove(dir_.Join(std::string("ALLFILES") + ext).c_str());
  }
}

TEST_F(HostRepairTest, LeavesContinuationsWithoutFirstSectionUnindexed) {
  Build(60);
  // A record's tail stored, then the crash before its first section: one
  // continuation section past the saved header's highest record.
  std::string dat = Bytes("ALLFILES.DAT");
  std::string section(common::kFileSectionLength, 'y');
  section[0] = 1;
  for (int i = 0; i < 6; ++i) section[common::kFileSectionLength - 6 + i] = 0;
  dir_.WriteFile("ALLFILES.DAT", dat + section);
  Patch("ALLFILES.DAT", engine::kInUseFlagOffset, {1});
  ToolResult repair = RunIsamtool("repair " + Table() + " --host");
  EXPECT_NE(repair.output.find("records: " + std::to_string(live_.size()) + " indexed (0 of them"),
            std::string::npos)
      << repair.output;
  EXPECT_NE(repair.output.find("; 1 sections returned to the free chain"), std::string::npos)
      << repair.output;
  ExpectRepairedAndComplete(repair);
}

// Sections of records that are gone must not come back as records: not a
// continuation that a stale entry names, nor one whose first section was
// never stored while the indexes cannot say which records are live.
TEST_F(HostRepairTest, StaleContinuationsNeverBecomeRecords) {
  constexpr std::size_t l = common::kFileSectionLength;
  struct Case {
    const char* what;
    std::function<void(HostRepairTest&)> damage;
    const char* says;
  };
  const Case cases[] = {
      {"an old entry names a continuation",
       [](HostRepairTest& t) {
         auto owner = std::find_if(t.live().begin(), t.live().end(),
                                   [](const auto& e) { return e.second.LongTextLength() > 0; });
         ASSERT_NE(owner, t.live().end());
         const int32_t continuation =
             t.I32At("ALLFILES.DAT", static_cast<std::size_t>(owner->first) * l + l - 4);
         engine::IsamTable* table = t.Open("ALLFILES");
         ASSERT_NE(table, nullptr);
         const common::FileKey key = common::BuildFileKey(owner->second, 3);
         engine::KeyRemove(table, 3, owner->first, key);
         engine::KeyInsert(table, 3, continuation, key);
         ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
         engine::TableClose(&table);
       },
       "the old indexes are intact"},
      {"an orphan continuation and no index file",
       [](HostRepairTest& t) {
         std::string section(l, 'y');
         section.replace(1, 12, " FULL SOURCE");
         section[0] = 1;
         for (std::size_t i = l - 6; i < l; ++i) section[i] = 0;
         t.dir().WriteFile("ALLFILES.DAT", t.Bytes("ALLFILES.DAT") + section);
         std::remove(t.dir().Join("ALLFILES.IX").c_str());
       },
       "1 sections returned to the free chain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    live_.clear();
    for (const char* file : {"ALLFILES.DAT", "ALLFILES.IX", "ALLFILES.QX", "ALLFILES.DIA"}) {
      std::remove(dir_.Join(file).c_str());
    }
    Build(60);
    c.damage(*this);
    Patch("ALLFILES.DAT", engine::kInUseFlagOffset, {1});
    ToolResult repair = RunIsamtool("repair " + Table() + " --host");
    EXPECT_NE(repair.output.find(c.says), std::string::npos) << repair.output;
    EXPECT_EQ(repair.output.find("FULL SOURCE"), std::string::npos) << repair.output;
    // Exactly the live records, each under its own number.
    ExpectRepairedAndComplete(repair);
  }
}

// A record that no index names while one index is damaged: the free chain
// decides when it can be trusted; else the record is listed and kept, or
// written to the salvage file and freed.
TEST_F(HostRepairTest, ARecordNoIntactIndexNamesIsPublishedOnlyOnATrustedFreeChain) {
  struct Case {
    bool stale_free_chain;
    bool salvage;
    const char* says;
  };
  const Case cases[] = {
      {false, false, "the damaged indexes do not name it; the free chain says it is live; indexed"},
      {true, false,
       "no intact index names it and the free chain cannot be trusted; kept unindexed"},
      {true, true,
       "no intact index names it and the free chain cannot be trusted; written to the salvage "
       "file, its sections freed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    live_.clear();
    for (const char* file :
         {"ALLFILES.DAT", "ALLFILES.IX", "ALLFILES.QX", "ALLFILES.DIA", "SALVAGE.TXT"}) {
      std::remove(dir_.Join(file).c_str());
    }
    Build(40);
    const FileRecord stray = MakeRecord(7000);  // long: a chain of three sections
    const int32_t reference = AddUnindexed(stray);
    ASSERT_GT(reference, 0);
    engine::IsamTable* table = Open("ALLFILES", true);
    ASSERT_NE(table, nullptr);
    engine::TableShape shape;
    ASSERT_TRUE(engine::GetTableShape(table, &shape));
    const int32_t offset4 = shape.index[4].section_offset;
    const int32_t entries4 = shape.index[4].entries;
    const int32_t free_count = shape.records.free_count;
    engine::TableClose(&table);
    // Index 4's key header counts one entry more than its tree holds.
    PatchI32("ALLFILES.IX", static_cast<std::size_t>(offset4) + 22, entries4 + 1);
    if (c.stale_free_chain) PatchI32("ALLFILES.DAT", 4, free_count + 2);
    Patch("ALLFILES.DAT", engine::kInUseFlagOffset, {1});
    const std::string salvage = dir_.Join("SALVAGE.TXT");
    ToolResult repair =
        RunIsamtool("repair " + Table() + " --host" + (c.salvage ? " --salvage " + salvage : ""));
    EXPECT_NE(repair.output.find(RecordLine(reference, stray) + c.says), std::string::npos)
        << repair.output;
    if (!c.stale_free_chain) live_[reference] = stray;
    ExpectRepairedAndComplete(repair);
    ToolResult check = RunIsamtool("check " + Table() + " --host");
    EXPECT_EQ(check.output.find("note: ") != std::string::npos, c.stale_free_chain && !c.salvage)
        << check.output;
    if (c.salvage) {
      EXPECT_EQ(dir_.ReadFile("SALVAGE.TXT")
                    .find(std::to_string(reference) + "\t" + std::to_string(stray.Area()) + "\t" +
                          std::string(stray.Name().view()) + "\t"),
                0u);
    }
  }
}

// The keyword index is built again from the live records: every word
// leads to its record, and the words of deleted records are gone.
TEST_F(HostRepairTest, RebuildsTheKeywordIndexFromTheLiveRecords) {
  Build(60);
  // A word list that lost every word, and a stale temporary file beside.
  dir_.WriteFile("ALLFILES.QX", std::string(16384, '\0'));
  dir_.WriteFile("ALLFILES.$QX", "left over");
  Patch("ALLFILES.DAT", engine::kInUseFlagOffset, {1});
  ToolResult repair = RunIsamtool("repair " + Table() + " --host");
  EXPECT_NE(repair.output.find("ALLFILES.QX rebuilt"), std::string::npos) << repair.output;
  ExpectRepairedAndComplete(repair);
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("ALLFILES.$QX")));
  const auto& [reference, record] = *live_.begin();
  ToolResult qx = RunIsamtool("qx " + dir_.Join("ALLFILES.QX") + " " +
                              std::string(record.Name().view()) + " F00001.ZIP DEMO");
  // F00001.ZIP was deleted; "demo" is in every live record's text.
  EXPECT_NE(qx.output.find(std::string(record.Name().view()) + ": " + std::to_string(reference)),
            std::string::npos)
      << qx.output;
  EXPECT_NE(qx.output.find("F00001.ZIP: none"), std::string::npos) << qx.output;
  // Every live record and no other, newest (the highest number) first.
  std::string demo = "DEMO:";
  for (auto it = live_.rbegin(); it != live_.rend(); ++it) demo += " " + std::to_string(it->first);
  EXPECT_NE(qx.output.find(demo + "\n"), std::string::npos) << qx.output;
}

// A file the repair cannot create or put in place ends it with "repair
// failed" on standard output; the failure itself, with the DOS error and
// what Linux answers for the file, is on standard error only.
TEST_F(HostRepairTest, FileFailuresAreSaidOnStandardErrorWithTheirMeaning) {
  struct Case {
    const char* what;
    std::function<void(HostRepairTest&)> arrange;
    std::vector<std::string> extra;  // {dir}: the table's directory
    std::string said;
  };
  const Case cases[] = {
      {"salvage file in a directory that does not exist",
       [](HostRepairTest&) {},
       {"--salvage", "{dir}/NOWHERE/SALVAGE.TXT"},
       "isamtool: cannot create the salvage file {dir}/NOWHERE/SALVAGE.TXT: DOS error 3: "
       "{dir}/NOWHERE: No such file or directory\n"},
      {"salvage file that is a directory",
       [](HostRepairTest& t) { std::filesystem::create_directory(t.dir().Join("SALVAGE")); },
       {"--salvage", "{dir}/SALVAGE"},
       "isamtool: cannot create the salvage file {dir}/SALVAGE: DOS error 5: {dir}/SALVAGE: not "
       "a regular file\n"},
      {"keyword index that is a directory",
       [](HostRepairTest& t) {
         std::filesystem::remove(t.dir().Join("ALLFILES.QX"));
         std::filesystem::create_directory(t.dir().Join("ALLFILES.QX"));
       },
       {},
       "isamtool: cannot put {dir}/ALLFILES.$QX in the place of {dir}/ALLFILES.QX: DOS error 5: "
       "{dir}/ALLFILES.QX: not a regular file\n"},
  };
  auto substituted = [&](std::string text) {
    for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) {
      text.replace(at, 5, dir_.path());
    }
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    live_.clear();
    for (const char* file : {"ALLFILES.DAT", "ALLFILES.IX", "ALLFILES.QX", "ALLFILES.DIA"}) {
      std::filesystem::remove(dir_.Join(file));
    }
    Build(20);
    c.arrange(*this);
    Patch("ALLFILES.DAT", engine::kInUseFlagOffset, {1});
    std::vector<std::string> arguments = {"repair", Table(), "--host"};
    for (const std::string& argument : c.extra) arguments.push_back(substituted(argument));
    ProgramResult repair = testing_support::RunIsamtool(arguments);
    EXPECT_EQ(repair.exit_code, 1) << repair.output << repair.errors;
    EXPECT_NE(repair.errors.find(substituted(c.said)), std::string::npos) << repair.errors;
    EXPECT_TRUE(repair.output.ends_with("repair failed\n")) << repair.output;
    EXPECT_EQ(repair.output.find("DOS error"), std::string::npos) << repair.output;
  }
}

TEST_F(HostRepairTest, RepairOfTheFileDatabaseWithoutHostSaysToAddIt) {
  Build(30);
  Patch("ALLFILES.DAT", engine::kInUseFlagOffset, {1});
  const std::string dat = Bytes("ALLFILES.DAT");
  const std::string ix = Bytes("ALLFILES.IX");
  ToolResult repair = RunIsamtool("repair " + Table());
  EXPECT_EQ(repair.status, 2) << repair.output;
  EXPECT_NE(repair.output.find("is the host's file database: repair it with --host"),
            std::string::npos)
      << repair.output;
  EXPECT_EQ(Bytes("ALLFILES.DAT"), dat);
  EXPECT_EQ(Bytes("ALLFILES.IX"), ix);
}

// What `command` writes to standard error, with standard error a terminal
// (a pseudo-terminal) or a pipe.
std::string StandardErrorOf(const std::string& command, bool terminal) {
  if (!terminal) {
    ToolResult result = RunIsamtool(command + " 2>&1 >/dev/null");
    return result.output;
  }
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return "forkpty failed";
  if (pid == 0) {
    std::string line = std::string(WC_ISAMTOOL_PATH) + " " + command + " >/dev/null";
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string output;
  char chunk[512];
  for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) output.append(chunk, n);
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  return output;
}

TEST_F(HostRepairTest, ShowsProgressOnlyOnATerminal) {
  Build(60);
  for (const char* command : {"repair", "check"}) {
    SCOPED_TRACE(command);
    const std::string arguments = std::string(command) + " " + Table() + " --host";
    EXPECT_EQ(StandardErrorOf(arguments, false), "");
    const std::string shown = StandardErrorOf(arguments, true);
    EXPECT_NE(shown.find("isamtool: "), std::string::npos) << shown;
    EXPECT_NE(shown.find("%"), std::string::npos) << shown;
  }
}

TEST_F(HostRepairTest, RefusesATableOfAnotherShape) {
  Create("OTHER", 40, {{8, 0}});
  ToolResult repair = RunIsamtool("repair " + Name("OTHER") + " --host");
  EXPECT_EQ(repair.status, 1);
  EXPECT_NE(repair.output.find("not the file database's"), std::string::npos) << repair.output;
}

// A generic table: keys are kept from the old trees, never made up.
class GenericRepairTest : public engine_testing::EngineTest {
 protected:
  static engine::KeyText KeyOf(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "K%06d", (i * 7919) % 1000003);
    return engine::KeyText(text);
  }
  // 400 records, keys in index 1 (unique) and 2 (duplicates); every fifth
  // record removed with its keys.
  void Build() {
    Create("G", 32, {{8, 0}, {3, 1}});
    engine::IsamTable* table = Open("G");
    ASSERT_NE(table, nullptr);
    for (int i = 1; i <= 400; ++i) {
      std::vector<uint8_t> bytes(32, static_cast<uint8_t>(i));
      int32_t number = 0;
      engine::RecordInsert(table, &number, bytes.data());
      engine::KeyInsert(table, 1, number, KeyOf(i));
      engine::KeyInsert(table, 2, number, engine::KeyText(i % 2 == 0 ? "EVN" : "ODD"));
      ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
      if (i % 5 == 0) {
        engine::KeyRemove(table, 1, number, KeyOf(i));
        engine::KeyRemove(table, 2, number, engine::KeyText(i % 2 == 0 ? "EVN" : "ODD"));
        engine::RecordRemove(table, number);
        ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
      }
    }
    engine::TableClose(&table);
  }
  int64_t Total(int index) {
    engine::IsamTable* table = Open("G", true);
    if (table == nullptr) return -1;
    engine::TableShape shape;
    int64_t total = engine::GetTableShape(table, &shape) ? shape.index[index].entries : -1;
    engine::TableClose(&table);
    return total;
  }
};

TEST_F(GenericRepairTest, KeepsEveryEntryOfSoundTreesAndClearsTheFlag) {
  Build();
  Patch("G.DAT", engine::kInUseFlagOffset, {1});
  PatchI32("G.DAT", 4, 3);  // free count wrong
  ToolResult repair = RunIsamtool("repair " + Name("G"));
  EXPECT_EQ(repair.status, 0) << repair.output;
  EXPECT_NE(repair.output.find("free chain: 1 records, the header said 3"), std::string::npos)
      << repair.output;
  EXPECT_EQ(RunIsamtool("check " + Name("G")).status, 0);
  EXPECT_EQ(Total(1), 320);
  EXPECT_EQ(Total(2), 320);
}

TEST_F(GenericRepairTest, DropsEntriesOfDeadRecordsAndTreesItCannotFollow) {
  Build();
  // The root of index 1 points at a page past the end; an entry of index 2
  // names a record past the highest.
  engine::IsamTable* table = Open("G", true);
  ASSERT_NE(table, nullptr);
  engine::TableShape shape;
  ASSERT_TRUE(engine::GetTableShape(table, &shape));
  const int32_t row = shape.row_size;
  const int32_t root1 = shape.index[1].root;
  const int32_t root2 = shape.index[2].root;
  const int32_t offset2 = shape.index[2].section_offset;
  engine::TableClose(&table);
  PatchI32("G.IX", static_cast<std::size_t>(root1) * row + 2, 5000);
  PatchI32("G.IX", static_cast<std::size_t>(root2) * row + offset2 + 6, 9999);
  ToolResult before = RunIsamtool("check " + Name("G"));
  ASSERT_NE(before.status, 0);
  ToolResult repair = RunIsamtool("repair " + Name("G"));
  // What could be kept is kept, but the repair says which indexes lost
  // entries and fails.
  EXPECT_EQ(repair.status, 1) << repair.output;
  EXPECT_NE(repair.output.find("index 1 lost entries"), std::string::npos) << repair.output;
  EXPECT_NE(repair.output.find("index 2 lost entries"), std::string::npos) << repair.output;
  EXPECT_NE(repair.output.find("repair incomplete"), std::string::npos) << repair.output;
  EXPECT_NE(repair.output.find("index 1: 1 page references"), std::string::npos) << repair.output;
  EXPECT_NE(repair.output.find("index 2: 1 entries of the old tree had a record number out of"),
            std::string::npos)
      << repair.output;
  EXPECT_EQ(RunIsamtool("check " + Name("G")).status, 0);
  int64_t kept = Total(1);
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 320);  // the entries below the lost child are gone, nothing made up
  EXPECT_EQ(Total(2), 319);
}

TEST_F(GenericRepairTest, RefusesWhenAnIndexDefinitionIsUnknown) {
  Build();
  PatchI32("G.IX", 12, 600);
  std::string before = Bytes("G.IX");
  ToolResult repair = RunIsamtool("repair " + Name("G"));
  EXPECT_EQ(repair.status, 1);
  EXPECT_NE(repair.output.find("definition is unknown"), std::string::npos) << repair.output;
  EXPECT_EQ(Bytes("G.IX"), before);
}

}  // namespace
