// isamtool check --host and isamtool qx on a small file database built with
// FileDatabase.Add, sound and then damaged one way at a time.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/frame/host_config.h"
#include "common/host/file_database.h"
#include "common/host/file_db_options.h"
#include "common/host/file_record.h"
#include "common/host/keyword_index.h"
#include "common/host/keyword_index_fields.h"
#include "common/host/keyword_index_words.h"
#include "common/text/upcase.h"
#include "engine/engine.h"
#include "platform/env.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fatal_capture.h"
#include "tests/support/station_process.h"

namespace {

using startup_testing::ProgramResult;
using testing_support::RunIsamtool;

// Length in bytes of a section, the data record of ALLFILES.DAT: section n starts at byte n * 316.
// Its last six bytes are a 2-byte count at offset 310 and the 4-byte number of the next section at
// offset 312, so 310 bytes are left for content.
constexpr std::size_t kSection = 316;

struct Sample {
  const char* name;
  int16_t area;
  const char* text;
  const char* keyword;
  std::size_t long_length;  // bytes of long text: 700 takes 3 sections, 1201 takes 5
};

// The position here is the sample number that Who, Key and RebuildKeywordsWithout take. The tests
// lean on the contents: GAMES stands in samples 0 and 3 for the order of references, sample 0 fits
// one section, and samples 1 and 2 have chains to loop, misdirect or share.
const Sample kSamples[] = {
    {"GAMES.ZIP", 1, "Arcade games for DOS", "ARCADE", 0},
    {"LONG.TXT", 2, "A long description", "", 700},
    {"BIG.DAT", 1, "", "DATA", 1201},
    {"SAME.ZIP", 3, "Same words, more games", "", 0},
};

// Repeats a 14-byte pattern and cuts it at `length`: 700 bytes are 50 whole repeats, 1201 bytes
// are 85 repeats and then "galaxy nebu". A length of 0 gives an empty vector, for a record without
// long text.
std::vector<uint8_t> LongText(std::size_t length) {
  const std::string words = "galaxy nebula ";
  std::vector<uint8_t> text(length);
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<uint8_t>(words[i % words.size()]);
  return text;
}

using Lines = std::vector<std::string>;

// True when one line of `output` holds each of `parts`, in order.
bool HasLine(const std::string& output, const Lines& parts) {
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string_view line(output.data() + start, end - start);
    std::size_t at = 0;
    bool all = true;
    for (const std::string& part : parts) {
      // Each search begins where the previous part ended, so parts can neither overlap nor match
      // out of order. In the line "a b a" the parts "b", "a" are found, but "b", "b" are not.
      at = line.find(part, at);
      if (at == std::string_view::npos) {
        all = false;
        break;
      }
      at += part.size();
    }
    if (all) return true;
    start = end + 1;
  }
  return false;
}

// Builds a sound database of four records in the fixture's directory, then runs isamtool on it as
// a separate program. Damage is done through the engine (WithTable) or by patching bytes on disk;
// the records and numbers kept from the build give the keys and report lines to expect.
class HostCheckTest : public engine_testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Records are added and their words split in this process, not in isamtool, so both tables are
    // set up before Build.
    common::InitUpcaseTable();
    common::InitKeywordCharSets();
    Build(0);
  }

  // The database of kSamples, its keyword index built with `options`.
  void Build(uint32_t options) {
    common::FileDatabaseSettings settings;
    settings.file_db_path = dir_.path() + "/";
    settings.file_db_options = options;
    ASSERT_TRUE(common::OpenFileDatabase(settings));
    for (const Sample& sample : kSamples) {
      common::FileRecord record;
      record.SetName(sample.name);
      record.SetArea(sample.area);
      record.SetText(sample.text);
      record.SetKeyword(0, sample.keyword);
      record.SetSize(1000 + sample.area);
      record.SetLongText(LongText(sample.long_length));
      int32_t reference = 0;
      ASSERT_TRUE(common::CurrentFileDatabase()->Add(&reference, record.data()));
      // Both vectors grow together, so position i of each belongs to kSamples[i]. Build only
      // appends: a test that builds again has to clear them first.
      records_.push_back(record);
      refs_.push_back(reference);
    }
    // isamtool opens the same files from another process, and a table not closed after a change is
    // refused with error 10010.
    common::CloseFileDatabase();
    ASSERT_TRUE(hostdb_testing::FatalCapture::reports().empty());
  }

  ProgramResult Check(std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {"check", dir_.path(), "--host"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunIsamtool(arguments);
  }

  // Changes the table through the engine, as a faulty writer would.
  void WithTable(const std::function<void(engine::IsamTable*)>& change) {
    engine::IsamTable* table = Open("ALLFILES");
    ASSERT_NE(table, nullptr);
    change(table);
    EXPECT_TRUE(engine::EngineOk()) << engine::EngineError();
    engine::TableClose(&table);
  }
  // Stores one zeroed section as a record of its own; its number.
  static int32_t InsertStraySection(engine::IsamTable* table) {
    int32_t stray = 0;
    std::vector<uint8_t> bytes(kSection, 0);
    engine::RecordInsert(table, &stray, bytes.data());
    return stray;
  }
  int32_t NextOf(int32_t section) {
    return I32At("ALLFILES.DAT", section * kSection + kSection - 4);
  }
  common::FileKey Key(int sample, int number) {
    return common::BuildFileKey(records_[sample], number);
  }
  std::string Who(int sample) {
    return "record " + std::to_string(refs_[sample]) + " (\"" + kSamples[sample].name +
           "\", area " + std::to_string(kSamples[sample].area) + ")";
  }
  // Replaces ALLFILES.QX by one that holds every word of every record except
  // `left_out` of sample `sample`.
  void RebuildKeywordsWithout(int sample, const std::string& left_out) {
    // Opening the old file would only add to the words it has, so it is removed first and Open
    // starts a new one.
    ASSERT_EQ(std::remove(dir_.Join("ALLFILES.QX").c_str()), 0);
    common::KeywordIndex index(*platform::CurrentEnv());
    ASSERT_EQ(index.Open(dir_.Join("ALLFILES.QX")), 0);
    for (std::size_t i = 0; i < records_.size(); ++i) {
      common::ForEachRecordWord(records_[i], 0, [&](std::string_view word) {
        // The word is left out for one record alone, and wherever it stands in that record: ARCADE
        // is both in the text and in the keyword of sample 0.
        if (static_cast<int>(i) != sample || word != left_out) index.AddKeyword(word, refs_[i]);
      });
    }
  }

  hostdb_testing::FatalCapture fatal_;
  std::vector<common::FileRecord> records_;
  std::vector<int32_t> refs_;
};

TEST_F(HostCheckTest, SoundDatabasePassesByDirectoryAndByTableName) {
  for (const std::string& name : {dir_.path(), dir_.Join("ALLFILES"), dir_.path() + "/"}) {
    SCOPED_TRACE(name);
    ProgramResult result = RunIsamtool({"check", name, "--host"});
    EXPECT_EQ(result.output, "ok\n");
    EXPECT_EQ(result.exit_code, 0);
  }
}

// Each case damages the sound files, runs the check, looks for one line and puts the files back.
// The expected lines are functions called after the damage, since several of them read section
// numbers from the files as they are then.
TEST_F(HostCheckTest, EachKindOfDamageIsReportedAndFails) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    // A line of the report holds these, in this order (keys show escaped
    // and are left out).
    std::function<std::vector<std::string>()> expected;
    // A failure of the check itself is said on standard error, not in the
    // report.
    bool failure = false;
  };
  // Sample 0's index 2 entry filed under sample 3's record instead.
  const auto move_key_two_to_sample_three = [&] {
    WithTable([&](engine::IsamTable* t) {
      // The entry is moved, not added, and this gives two findings: the entry names a record that
      // builds another key, and the record that builds this key has no entry. Two cases share the
      // damage and look for one finding each.
      engine::KeyRemove(t, 2, refs_[0], Key(0, 2));
      engine::KeyInsert(t, 2, refs_[3], Key(0, 2));
    });
  };
  const Case cases[] = {
      {"missing key entry",
       [&] {
         WithTable([&](engine::IsamTable* t) { engine::KeyRemove(t, 3, refs_[0], Key(0, 3)); });
       },
       [&] {
         return Lines{Who(0) + ": key 3 \"", "\" is missing from index 3"};
       }},
      {"extra key entry",
       [&] {
         WithTable([&](engine::IsamTable* t) {
           engine::KeyInsert(t, 4, refs_[1], engine::KeyText("ZZZ"));
         });
       },
       [&] { return Lines{"index 4: entry \"ZZZ\" names " + Who(1) + ", which builds \""}; }},
      {"wrong record number", move_key_two_to_sample_three,
       [&] {
         return Lines{"index 2: entry \"GAMES.ZIP",
                      "\" names " + Who(3) + ", which builds \"SAME.ZIP"};
       }},
      {"key missing after a wrong record number", move_key_two_to_sample_three,
       [&] {
         return Lines{Who(0) + ": key 2 \"GAMES.ZIP", "\" is missing from index 2"};
       }},
      {"entry for a record past the highest",
       [&] {
         WithTable(
             [&](engine::IsamTable* t) { engine::KeyInsert(t, 1, 9999, engine::KeyText("ZZZ")); });
       },
       [&] { return Lines{"index 1: entry \"ZZZ\" names record 9999, outside 1.."}; }},
      {"section shared by two records",
       [&] {
         // GAMES.ZIP (one section) now runs on into BIG.DAT's second
         // section; BIG.DAT comes first in index 1 and owns it.
         PatchI32("ALLFILES.DAT", refs_[0] * kSection + kSection - 4, NextOf(refs_[2]));
       },
       [&] {
         return Lines{"record " + std::to_string(refs_[0]) + ": section " +
                      std::to_string(NextOf(refs_[2])) + " also belongs to record " +
                      std::to_string(refs_[2])};
       }},
      {"next section out of range",
       [&] { PatchI32("ALLFILES.DAT", refs_[2] * kSection + kSection - 4, 999); },
       [&] {
         return Lines{"record " + std::to_string(refs_[2]) + ": section 999 lies outside 1.."};
       }},
      {"chain that loops",
       [&] {
         // The walk goes first, second, third and then second again. The link of the first section
         // is untouched, so NextOf(refs_[1]) still gives the section that the chain comes back to.
         int32_t second = NextOf(refs_[1]);
         int32_t third = NextOf(second);
         PatchI32("ALLFILES.DAT", third * kSection + kSection - 4, second);
       },
       [&] {
         return Lines{"record " + std::to_string(refs_[1]) + ": the chain comes back to section " +
                      std::to_string(NextOf(refs_[1]))};
       }},
      {"continuation without its leading 1",
       [&] { Patch("ALLFILES.DAT", NextOf(refs_[2]) * kSection, {0}); },
       [&] {
         return Lines{"record " + std::to_string(refs_[2]) + ": continuation section " +
                      std::to_string(NextOf(refs_[2])) + " begins with the byte 0, not 1"};
       }},
      {"count beyond the section",
       [&] {
         // The count is stored low byte first: 0x90, 0x01 is 0x0190, or 400.
         Patch("ALLFILES.DAT", refs_[0] * kSection + kSection - 6, {0x90, 0x01});
       },
       [&] {
         return Lines{"record " + std::to_string(refs_[0]) + ": section " +
                      std::to_string(refs_[0]) + " counts 400 bytes, more than the 310 it holds"};
       }},
      {"length that the chain does not hold",
       [&] {
         // Bytes 154 and 155 hold the length of the long text. With 5 in place of 0 the record is
         // declared 310 + 5 = 315 bytes long, while its one section holds 310.
         Patch("ALLFILES.DAT", refs_[0] * kSection + 154, {5, 0});
       },
       [&] {
         return Lines{"record " + std::to_string(refs_[0]) +
                      ": the chain holds 310 bytes, the record is 315 bytes long"};
       }},
      {"section shared with the free chain",
       [&] {
         WithTable([&](engine::IsamTable* t) {
           int32_t stray = InsertStraySection(t);
           engine::RecordRemove(t, stray);
           // The last section of BIG.DAT now leads into the free record.
           int32_t last = refs_[2];
           // BIG.DAT has five sections, so four links lead from its first to its last.
           for (int i = 0; i < 4; ++i) last = NextOf(last);
           PatchI32("ALLFILES.DAT", last * kSection + kSection - 4, stray);
         });
       },
       [&] {
         // The number of the stray section is known only inside the damage, so the line is matched
         // around it.
         return Lines{"record " + std::to_string(refs_[2]) + ": section ",
                      " is in the data file's free chain"};
       }},
      {"missing word", [&] { RebuildKeywordsWithout(0, "ARCADE"); },
       [&] { return Lines{Who(0) + ": the word \"ARCADE\" does not lead to it in ALLFILES.QX"}; }},
      {"missing word of a keyword-free record", [&] { RebuildKeywordsWithout(3, "MORE"); },
       [&] { return Lines{Who(3) + ": the word \"MORE\" does not lead to it in ALLFILES.QX"}; }},
      {"keyword file cut short",
       [&] { dir_.WriteFile("ALLFILES.QX", Bytes("ALLFILES.QX").substr(0, 1000)); },
       [&] { return Lines{"ALLFILES.QX: "}; }},
      {"keyword file missing", [&] { std::remove(dir_.Join("ALLFILES.QX").c_str()); },
       [&] {
         return Lines{"isamtool: cannot open " + dir_.path() + "/ALLFILES.QX: DOS error 2: " +
                      dir_.path() + "/ALLFILES.QX: No such file or directory"};
       },
       true},
      {"keyword file a directory",
       [&] {
         std::remove(dir_.Join("ALLFILES.QX").c_str());
         std::filesystem::create_directory(dir_.Join("ALLFILES.QX"));
       },
       [&] {
         return Lines{"isamtool: cannot open " + dir_.path() + "/ALLFILES.QX: DOS error 5: " +
                      dir_.path() + "/ALLFILES.QX: not a regular file"};
       },
       true},
  };
  const std::string data = Bytes("ALLFILES.DAT");
  const std::string index = Bytes("ALLFILES.IX");
  const std::string keywords = Bytes("ALLFILES.QX");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    ProgramResult result = Check();
    EXPECT_EQ(result.exit_code, 1);
    // A check that cannot run says so on standard error, one that finds damage says it in the
    // report on standard output; both exit with 1.
    EXPECT_TRUE(HasLine(c.failure ? result.errors : result.output, c.expected()))
        << result.output << result.errors;
    if (c.failure) {
      EXPECT_EQ(result.output.find("ALLFILES.QX"), std::string::npos) << result.output;
    }
    EXPECT_EQ(result.output.find("ok\n"), std::string::npos) << result.output;
    // Takes away a file or an empty directory and accepts that nothing is there. Without it the
    // directory that one case puts in this place would keep WriteFile from restoring the keyword
    // file.
    std::filesystem::remove(dir_.Join("ALLFILES.QX"));
    dir_.WriteFile("ALLFILES.DAT", data);
    dir_.WriteFile("ALLFILES.IX", index);
    dir_.WriteFile("ALLFILES.QX", keywords);
  }
  EXPECT_EQ(Check().exit_code, 0);
}

TEST_F(HostCheckTest, LongTextWordsCountWhenTheOptionsSaySo) {
  // Built without long-text words: GALAXY and NEBULA are not in the index.
  auto config = [&](uint32_t options) {
    common::HostConfig host;
    host.SetVersion("4.00");
    host.SetFileDbOptions(options);
    // The check takes its options from MAKEWILD.DAT in the database directory; the file is the raw
    // bytes of one configuration record.
    dir_.WriteFile("MAKEWILD.DAT",
                   std::string(reinterpret_cast<const char*>(host.data()), host.kRecordSize));
  };
  const std::string missing = Who(1) + ": the word \"GALAXY\" does not lead to it";
  EXPECT_EQ(Check().exit_code, 0);
  ProgramResult forced = Check({"--long-words"});
  EXPECT_EQ(forced.exit_code, 1);
  EXPECT_NE(forced.output.find(missing), std::string::npos) << forced.output;

  config(common::kIndexLongDescriptions);
  ProgramResult from_config = Check();
  EXPECT_EQ(from_config.exit_code, 1);
  EXPECT_NE(from_config.output.find(missing), std::string::npos) << from_config.output;
  // The option on the command line wins over the configuration, which still asks for long-text
  // words here.
  EXPECT_EQ(Check({"--no-long-words"}).exit_code, 0);

  config(0);
  EXPECT_EQ(Check().exit_code, 0);
  // Five bytes are too few for a configuration record: the check prints a note, goes on and does
  // not ask for long-text words.
  dir_.WriteFile("MAKEWILD.DAT", "short");
  ProgramResult unusable = Check();
  EXPECT_EQ(unusable.exit_code, 0);
  EXPECT_NE(unusable.output.find("note: "), std::string::npos) << unusable.output;
}

TEST_F(HostCheckTest, DatabaseBuiltWithLongTextWordsPassesWithTheOption) {
  // Build opens the database in the same directory. Files left from SetUp would receive the four
  // samples a second time, and the words of the first four would still lack those of the long
  // text.
  std::remove(dir_.Join("ALLFILES.DAT").c_str());
  std::remove(dir_.Join("ALLFILES.IX").c_str());
  std::remove(dir_.Join("ALLFILES.DIA").c_str());
  std::remove(dir_.Join("ALLFILES.QX").c_str());
  records_.clear();
  refs_.clear();
  Build(common::kIndexLongDescriptions);
  ProgramResult result = Check({"--long-words"});
  EXPECT_EQ(result.output, "ok\n");
  EXPECT_EQ(result.exit_code, 0);
}

TEST_F(HostCheckTest, ExtraReferencesAndLeftoverRecordsDoNotFail) {
  {
    common::KeywordIndex index(*platform::CurrentEnv());
    ASSERT_EQ(index.Open(dir_.Join("ALLFILES.QX")), 0);
    // BIG.DAT does not hold ARCADE. The check asks whether the words of a record lead to it, not
    // whether a reference is deserved, so this one does not fail it.
    index.AddKeyword("ARCADE", refs_[2]);
  }
  // What an addition that failed after storing its record leaves behind.
  WithTable([](engine::IsamTable* t) { InsertStraySection(t); });
  ProgramResult result = Check();
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("note: 1 data records are neither free nor part of a record"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("ok\n"), std::string::npos);
}

TEST_F(HostCheckTest, QxPrintsTheReferencesOfEachWordNewestFirst) {
  ProgramResult result =
      RunIsamtool({"qx", dir_.Join("ALLFILES.QX"), "games", "ARCADE", "nosuchword"});
  EXPECT_EQ(result.exit_code, 0);
  // Sample 3 was added after sample 0, so its number comes first for GAMES. The words given in
  // lower case are looked up and printed in upper case.
  EXPECT_EQ(result.output, "GAMES: " + std::to_string(refs_[3]) + " " + std::to_string(refs_[0]) +
                               "\nARCADE: " + std::to_string(refs_[0]) + "\nNOSUCHWORD: none\n");

  // Words are kept as their first 15 characters.
  {
    common::KeywordIndex index(*platform::CurrentEnv());
    ASSERT_EQ(index.Open(dir_.Join("ALLFILES.QX")), 0);
    // The 20 letters are cut to 15, A to O, and qx cuts the word it is given in the same way. 42
    // is no record of this database; qx prints the stored number all the same.
    index.AddKeyword("ABCDEFGHIJKLMNOPQRST", 42);
  }
  result = RunIsamtool({"qx", dir_.Join("ALLFILES.QX"), "abcdefghijklmnopqrst"});
  EXPECT_EQ(result.output, "ABCDEFGHIJKLMNO: 42\n");

  result = RunIsamtool({"qx", dir_.Join("NOSUCH.QX"), "GAMES"});
  EXPECT_EQ(result.exit_code, 1);
  // KeywordIndex::Open starts a new file where none exists, which RebuildKeywordsWithout relies
  // on; a lookup must not leave one behind.
  EXPECT_FALSE(std::ifstream(dir_.Join("NOSUCH.QX")).good()) << "qx created the file";
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "isamtool: cannot open " + dir_.Join("NOSUCH.QX") + ": DOS error 2: " +
                               dir_.Join("NOSUCH.QX") + ": No such file or directory\n");
}

}  // namespace
