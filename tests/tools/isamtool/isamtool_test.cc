/*
 * Runs the isamtool program through the shell on a table T in a temporary directory and compares
 * exit code, standard output and standard error with the expected text. Run writes the script to
 * stdin.txt, starts the program and loads both streams into output_ and errors_; each call
 * replaces them, so they are checked before the next one. State passes between calls only through
 * the table's files, which some tests damage in between. The stop test also holds a StationProcess
 * open, to send lines and signals to a running program. All this is built only when
 * WC_ISAMTOOL_PATH is defined.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/station_process.h"
#include "tests/support/temp_dir.h"

namespace {

#ifdef WC_ISAMTOOL_PATH

class IsamtoolTest : public ::testing::Test {
 protected:
  // Runs isamtool with `arguments` and `input` on standard input; returns the
  // exit code and leaves standard output in `output_`.
  int Run(const std::string& arguments, const std::string& input = "") {
    // Written for an empty script too, so that the program meets the end of its input instead of
    // waiting on a terminal.
    dir_.WriteFile("stdin.txt", input);
    std::string command = std::string(WC_ISAMTOOL_PATH) + " " + arguments + " < " +
                          dir_.Join("stdin.txt") + " > " + dir_.Join("stdout.txt") + " 2> " +
                          dir_.Join("stderr.txt");
    int status = std::system(command.c_str());
    output_ = dir_.ReadFile("stdout.txt");
    errors_ = dir_.ReadFile("stderr.txt");
    // WEXITSTATUS has a meaning only after a normal exit. An exit code lies between 0 and 255, so
    // -1 cannot be mistaken for one.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Table() const { return dir_.Join("T"); }

  testing_support::TempDir dir_;
  std::string output_;
  std::string errors_;
};

TEST_F(IsamtoolTest, RunExecutesAScriptLineByLine) {
  ASSERT_EQ(Run("create " + Table() + " --record-length 24 --key 10 --key 4:dup"), 0) << errors_;
  const std::string script =
      "# records\n"
      "rec-insert 41424344\n"
      "\n"
      "rec-insert 00ff\n"
      "rec-read 1\n"
      "rec-write 2 0102030405060708090a0b0c0d0e0f101112131415161718\n"
      "rec-read 2\r\n"
      "rec-remove 1\n"
      "rec-insert 99\n"
      "rec-remove 3\n"
      "rec-write 0 00\n"
      "rec-read 3\n"
      "   # indented comment\n"
      "rec-insert 0g\n"
      "rec-insert 123\n"
      "rec-write 2 0102030405060708090a0b0c0d0e0f10111213141516171819\n"
      "rec-read\n"
      "rec-read x1\n"
      "frobnicate 1\n"
      "rec-read 1\n";
  // Engine errors and bad lines are answers to the script, not failures of the program: the exit
  // code stays 0.
  ASSERT_EQ(Run("run " + Table(), script), 0) << errors_;
  // 40 hex digits are 20 zero bytes, which fill the 4 bytes given up to the record length of 24.
  const std::string zeros20(40, '0');
  EXPECT_EQ(output_,
            "ok 1\n"
            "ok 2\n"
            "ok 41424344" +
                zeros20 +
                "\n"
                "ok\n"
                "ok 0102030405060708090a0b0c0d0e0f101112131415161718\n"
                "ok\n"
                "ok 1\n"
                "error 10135\n"
                "error 10130\n"
                "error 10070\n"
                "bad line 14\n"
                "bad line 15\n"
                "bad line 16\n"
                "bad line 17\n"
                "bad line 18\n"
                "bad line 19\n"
                "ok 99" +
                std::string(46, '0') + "\n");

  // The changes are in the files: a second run sees them.
  ASSERT_EQ(Run("run " + Table(), "rec-insert 01\nrec-read 2\n"), 0) << errors_;
  // Records 1 and 2 are in use and none is free, so the insert gets number 3.
  EXPECT_EQ(output_, "ok 3\nok 0102030405060708090a0b0c0d0e0f101112131415161718\n");
  ASSERT_EQ(Run("stat " + Table()), 0) << errors_;
  EXPECT_NE(output_.find("highest record 3, free records 0"), std::string::npos) << output_;
  EXPECT_NE(output_.find("key length 4, page size 812, section offset 1184, duplicates yes"),
            std::string::npos)
      << output_;
}

TEST_F(IsamtoolTest, KeyCommandsWalkAnIndexAsACallerDoes) {
  ASSERT_EQ(Run("create " + Table() + " --record-length 24 --key 4 --key 3:dup"), 0) << errors_;
  // Index 1 takes keys of up to 4 bytes without duplicates, index 2 keys of up to 3 bytes with
  // them. key-lookup wants the exact key, so 61 fails, while key-atleast 61 finds the next one,
  // 6162. In index 2 the walk goes by key and then by record number: the empty key, then 00 for
  // record 3 before 00 for record 7, although 7 was inserted first. A 5-byte key gets the engine's
  // error 10125; 72 hex digits, 36 bytes, are a bad line.
  const std::string script =
      "key-insert 1 5 61626364\n"
      "key-insert 1 6 6162\n"
      "key-insert 1 7 6162\n"  // no duplicates in index 1
      "key-insert 2 7 00\n"
      "key-insert 2 3 00\n"
      "key-insert 2 3 -\n"  // the empty key
      "key-total 1\n"
      "key-lookup 1 6162\n"
      "key-lookup 1 61\n"
      "key-atleast 1 61\n"
      "key-atleast 1 7a\n"
      "key-rewind 2\n"
      "key-step 2\n"
      "key-step 2\n"
      "key-step 2\n"
      "key-step 2\n"
      "key-atleast 1 616263\n"  // a walk may start anywhere
      "key-step 1\n"
      "key-remove 1 5 61626364\n"
      "key-remove 1 5 61626364\n"
      "key-insert 1 1 6162636465\n"
      "key-total 0\n"
      "key-total 3\n"
      "key-insert 1 x 61\n"
      "key-insert 1 1 " +
      std::string(72, 'a') +
      "\n"
      "key-step\n";
  ASSERT_EQ(Run("run " + Table(), script), 0) << errors_;
  EXPECT_EQ(output_,
            "ok\nok\nerror 10230\nok\nok\nok\n"
            "ok 2\n"
            "ok 6\n"
            "error 10200\n"
            "ok 6 6162\n"
            "error 10210\n"
            "ok\n"
            "ok 3 -\n"
            "ok 3 00\n"
            "ok 7 00\n"
            "error 10250\n"
            "ok 5 61626364\n"
            "error 10250\n"
            "ok\n"
            "error 10220\n"
            "error 10125\n"
            "error 10164\n"
            "error 10164\n"
            "bad line 24\n"
            "bad line 25\n"
            "bad line 26\n");

  ASSERT_EQ(Run("check " + Table()), 0) << output_ << errors_;
  EXPECT_EQ(output_, "ok\n");
  ASSERT_EQ(Run("dump " + Table() + " --index 2"), 0) << errors_;
  EXPECT_EQ(output_, "\"\" 3\n\"\\x00\" 3\n\"\\x00\" 7\n");
  ASSERT_EQ(Run("dump " + Table() + " --index 1"), 0) << errors_;
  EXPECT_EQ(output_, "\"ab\" 6\n");
  EXPECT_EQ(Run("dump " + Table() + " --index 3"), 1);
  EXPECT_NE(errors_.find("error 10164"), std::string::npos) << errors_;
  ASSERT_EQ(Run("stat " + Table()), 0) << errors_;
  EXPECT_NE(output_.find("entries 3, root 1"), std::string::npos) << output_;
  EXPECT_NE(output_.find("depth 1"), std::string::npos) << output_;
}

// Told to stop while a script line sleeps (SIGTERM) or while the script
// waits for its next line (SIGHUP), `isamtool run` executes no further line
// and closes the table: it opens again, is sound and holds what was done.
TEST_F(IsamtoolTest, RunStopsBeforeItsNextLineWithTheTableClosed) {
  ASSERT_EQ(Run("create " + Table() + " --record-length 24 --key 4"), 0) << errors_;
  const struct {
    int signal_number;
    bool sleeping;
  } cases[] = {{SIGTERM, true}, {SIGHUP, false}};
  // The table is kept from one case to the next, so this counts 1 and then 2. It gives the record
  // number, the key total and the last hex digit of the data and the key.
  int records = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal_number));
    testing_support::StationProcess station(Table(), {});
    ++records;
    ASSERT_EQ(station.Do("rec-insert 4142434" + std::to_string(records)),
              "ok " + std::to_string(records));
    ASSERT_EQ(station.Do("key-insert 1 " + std::to_string(records) + " 4142434" +
                         std::to_string(records)),
              "ok");
    if (c.sleeping) {
      // Sent without waiting for an answer, since none is due for a minute. The insert sent after
      // the signal waits in the input behind it and must not run.
      station.Send("sleep 60000");
      station.Signal(c.signal_number);
      station.Send("rec-insert 45464748");
    } else {
      station.Signal(c.signal_number);
    }
    // A stop by signal ends with 128 plus its number: 143 for SIGTERM, 129 for SIGHUP.
    EXPECT_EQ(station.Finish(), 128 + c.signal_number);

    // key-total shows that the work before the stop was kept. Reading the next record number has
    // to fail, since an insert after the stop would have made that record.
    ASSERT_EQ(Run("run " + Table(), "key-total 1\nrec-read " + std::to_string(records + 1) + "\n"),
              0)
        << errors_;
    EXPECT_EQ(output_.substr(0, output_.find('\n')), "ok " + std::to_string(records));
    EXPECT_NE(output_.find("\nerror "), std::string::npos) << "a line after the stop ran";
    EXPECT_EQ(Run("check " + Table()), 0) << output_;
  }
}

TEST_F(IsamtoolTest, CheckReportsADamagedIndex) {
  ASSERT_EQ(Run("create " + Table() + " --record-length 24 --key 4"), 0) << errors_;
  ASSERT_EQ(Run("run " + Table(), "key-insert 1 1 61\nkey-insert 1 2 62\n"), 0) << errors_;
  std::string index = dir_.ReadFile("T.IX");
  ASSERT_GT(index.size(), 26u);
  index[22] = 9;  // the key header's entry count
  dir_.WriteFile("T.IX", index);
  EXPECT_EQ(Run("check " + Table()), 1);
  EXPECT_NE(output_, "");
  EXPECT_EQ(output_.find("ok\n"), std::string::npos) << output_;

  // The index is still damaged, but the set flag refuses the table before its trees are examined:
  // the failure is on standard error and the report is empty.
  std::string data = dir_.ReadFile("T.DAT");
  data[20] = 1;  // InUseFlag: the table was not closed after a change
  dir_.WriteFile("T.DAT", data);
  EXPECT_EQ(Run("check " + Table()), 1);
  EXPECT_EQ(output_, "");
  EXPECT_NE(errors_.find("isamtool: cannot open " + Table() +
                         ": error 10010: the index file cannot be opened, or the table was not "
                         "closed after its last change"),
            std::string::npos)
      << errors_;
}

// A table refused by one of the engine's damage checks: the line with the
// number stays as it was, and the next one names the check, so that two
// refusals with the same number can be told apart.
TEST_F(IsamtoolTest, NamesTheCheckThatRefusedADamagedTable) {
  struct Case {
    const char* damage;
    std::function<void()> plant;
    const char* check;
  };
  const Case cases[] = {
      {"InUseFlag set",
       [this] {
         std::string data = dir_.ReadFile("T.DAT");
         data[20] = 1;
         dir_.WriteFile("T.DAT", data);
       },
       "data header marks a change that was not closed (InUseFlag)"},
      {"index file missing", [this] { std::filesystem::remove(dir_.Join("T.IX")); },
       "index file does not open"},
  };
  for (const Case& c : cases) {
    for (const char* options : {"check", "stat", "dump --index 1"}) {
      SCOPED_TRACE(std::string(c.damage) + ", " + options);
      // Created anew for each command, over whatever the last round left, so that the damage is
      // planted in a sound table.
      ASSERT_EQ(Run("create " + Table() + " --record-length 24 --key 4"), 0) << errors_;
      c.plant();
      EXPECT_EQ(Run(std::string(options) + " " + Table()), 1);
      EXPECT_EQ(output_, "");
      EXPECT_EQ(errors_, "isamtool: cannot open " + Table() +
                             ": error 10010: the index file cannot be opened, or the table was "
                             "not closed after its last change\n"
                             "isamtool: the engine's check that refused it: " +
                             c.check + "\n");
    }
  }
}

// Every failure of the tool is said on standard error with the engine's
// number and its meaning; standard output stays empty.
TEST_F(IsamtoolTest, ErrorsGoToStandardErrorWithTheirMeaning) {
  ASSERT_EQ(Run("create " + Table() + " --record-length 24 --key 4"), 0) << errors_;
  struct Case {
    std::string arguments;
    std::string said;
  };
  for (const Case& c : {
           Case{"check " + dir_.Join("MISSING"),
                "isamtool: cannot open " + dir_.Join("MISSING") +
                    ": error 9903: the file does not exist (DOS 2)"},
           Case{"stat " + dir_.Join("NODIR/T"),
                "error 9900: a directory on the path does not exist"},
           Case{"dump " + Table() + " --index 7",
                "error 10164: no such index number in this table"},
           Case{"repair " + dir_.Join("MISSING"),
                "isamtool: cannot open " + dir_.Join("MISSING.DAT") + ": error 9903"},
       }) {
    EXPECT_EQ(Run(c.arguments), 1) << c.arguments;
    EXPECT_EQ(output_.find("error "), std::string::npos) << c.arguments << ": " << output_;
    EXPECT_NE(errors_.find(c.said), std::string::npos) << c.arguments << ": " << errors_;
  }
}

TEST_F(IsamtoolTest, OptionsWorkInEveryFormAndPlace) {
  // Indexes are numbered in the order of the --key options, whichever form these have: index 2 is
  // the one with duplicates, which the two keys 61 below need.
  ASSERT_EQ(Run("create --key=10 " + Table() + " --record-length=24 --key 4:dup"), 0) << errors_;
  ASSERT_EQ(Run("run --save " + Table(), "key-insert 2 1 61\nkey-insert 2 2 61\n"), 0) << errors_;
  EXPECT_EQ(output_, "ok\nok\n");
  ASSERT_EQ(Run("dump --index=2 " + Table()), 0) << errors_;
  EXPECT_EQ(output_, "\"a\" 1\n\"a\" 2\n");
  // A shortened name is accepted while it fits one option alone. Index 1 is empty, which is no
  // error: nothing is printed.
  ASSERT_EQ(Run("dump " + Table() + " --ind 1"), 0) << errors_;
  EXPECT_EQ(output_, "");
  EXPECT_EQ(Run("check -- " + Table()), 0) << output_;
  EXPECT_EQ(output_, "ok\n");
}

TEST_F(IsamtoolTest, FailuresGiveExitCodesAndMessages) {
  // Exit code 1 is a failure of the work, 2 a refused command line. Every create here fails, so T
  // never exists: run gets error 9903, and code 2 for the later commands shows that a bad option
  // is reported ahead of the absent table.
  EXPECT_EQ(Run("create " + Table() + " --record-length 20"), 1);
  EXPECT_NE(errors_.find("error 10020"), std::string::npos) << errors_;
  EXPECT_EQ(Run("create " + Table() + " --record-length 30 --key 36"), 1);
  EXPECT_NE(errors_.find("error 10055"), std::string::npos) << errors_;
  EXPECT_EQ(Run("create " + Table() + " --key 5"), 2);
  EXPECT_EQ(Run("create " + Table() + " --record-length 30 --key 5:twice"), 2);
  EXPECT_EQ(Run("run " + Table(), "rec-read 1\n"), 1);
  EXPECT_NE(errors_.find("error 9903"), std::string::npos) << errors_;
  EXPECT_EQ(output_, "");
  EXPECT_EQ(Run("nonsense " + Table()), 2);
  EXPECT_EQ(errors_, "isamtool: unknown command 'nonsense' (see isamtool --help)\n");
  EXPECT_EQ(Run("stat " + Table() + " --index 1"), 2);
  EXPECT_EQ(errors_, "isamtool stat: unknown option '--index' (see isamtool --help)\n");
  EXPECT_EQ(Run("dump " + Table() + " --index"), 2);
  EXPECT_EQ(errors_, "isamtool dump: option '--index' needs a value (see isamtool --help)\n");
  EXPECT_EQ(Run("repair " + Table() + " --host=yes"), 2);
  EXPECT_EQ(errors_, "isamtool repair: option '--host' takes no value (see isamtool --help)\n");
  // More than one option of run begins with --s, so the short form is refused instead of guessed.
  EXPECT_EQ(Run("run " + Table() + " --s 1"), 2);
  EXPECT_EQ(errors_, "isamtool run: ambiguous option '--s' (see isamtool --help)\n");
  EXPECT_EQ(Run("--version"), 0);
  EXPECT_EQ(output_, std::string("isamtool (WC file database tools) ") + WC_VERSION + "\n");
  EXPECT_EQ(Run("--help"), 0);
  for (const char* command :
       {"create", "stat", "run", "rec-insert", "rec-remove", "rec-read", "rec-write", "bad line"}) {
    EXPECT_NE(output_.find(command), std::string::npos) << command;
  }
}

#endif  // WC_ISAMTOOL_PATH

}  // namespace
