/*
 * Checks how Restamp turns its command line into record refreshes. The reader is first tried alone
 * on raw bytes; the other tests hand argument lists to an ArgumentRun and compare the messages
 * left in the fake services, in order, so a name misread, skipped or repeated shows as a changed
 * list. Files, standard input and the cancel key are faked, which lets a test place a failure or
 * an Esc at an exact point.
 */
#include "restamp/arguments.h"

#include <gtest/gtest.h>

#include "restamp/response_file.h"
#include "tests/restamp/fake_services.h"
#include "tests/support/memory_env.h"
#include "tests/support/scoped_state.h"

namespace restamp {
namespace {

using testing_support::MemoryEnv;
using Messages = std::vector<std::string>;

// What lies beyond 80 characters is dropped up to the line end, not returned as a further line: 85
// x's give one line of 80, then NEXT. The last case puts CR at offset 4095 and LF at 4096, so a
// pair split across a 4096-byte boundary must still count as one line end.
TEST(ResponseFileReaderTest, LinesAsRead) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty file", "", {}},
      {"LF", "A\nB\n", {"A", "B"}},
      {"CR LF", "A\r\nB\r\n", {"A", "B"}},
      {"last line without end", "A\r\nB", {"A", "B"}},
      {"empty lines", "\n\r\n\n", {"", "", ""}},
      {"lone CR stays", "A\rB\n", {"A\rB"}},
      {"long line cut at 80", std::string(85, 'x') + "\r\nNEXT\n", {std::string(80, 'x'), "NEXT"}},
      {"CR LF right after 80", std::string(80, 'y') + "\r\n", {std::string(80, 'y')}},
      {"Ctrl-Z ends the file",
       "A\r\n\x1A"
       "B\r\n",
       {"A"}},
      {"Ctrl-Z ends a line",
       "A\x1A"
       "B\n",
       {"A"}},
      {"block boundaries", std::string(4095, 'z') + "\r\nQ\n", {std::string(80, 'z'), "Q"}},
  };
  for (const Case& c : cases) {
    MemoryEnv env;
    env.PutFile("LIST.TXT", c.bytes);
    ResponseFileReader reader;
    ASSERT_EQ(reader.Open(env, "LIST.TXT"), platform::kDosOk);
    std::vector<std::string> lines;
    ResponseLine line;
    while (reader.NextLine(&line) == ResponseFileReader::Result::kLine) lines.push_back(line.str());
    EXPECT_EQ(lines, c.lines) << c.name;
    // The loop above stops on any result other than a line; asking once more must give the end
    // again.
    EXPECT_EQ(reader.NextLine(&line), ResponseFileReader::Result::kEnd) << c.name;
    reader.Close();
    EXPECT_EQ(env.open_handles(), 0);
  }
}

// Area 1 holds three files whose content is their own name, which is where the sizes of 5 in the
// expected messages come from.
class ArgumentsTest : public ::testing::Test {
 protected:
  ArgumentsTest() : run(services.Context(env), services.standard_input) {
    services.areas = {{1, "C:\\FILES\\"}};
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) {
      services.Add(name, 1);
      env.PutFile(std::string("C:\\FILES\\") + name, name);
    }
  }
  // Messages pile up in the services and are not cleared here, so a second call in one test would
  // return the first call's as well. The write lock must be released by the end of the run.
  Messages Run(const std::vector<std::string>& arguments) {
    run.ProcessArguments(arguments);
    EXPECT_EQ(services.locks, 0);
    return services.messages;
  }

  // The order of these members matters: run is built from env and services, and members are
  // initialised in the order they are declared.
  MemoryEnv env;
  FakeServices services;
  ArgumentRun run;
};

// Leading blanks are skipped and the name ends at the next blank, so the list's first line asks
// for A.ZIP. A tab is not skipped, and an @ inside a response file opens no further one; both stay
// in the name. After 78 blanks only two characters of c.zip fit before the cut at 80, hence "C.".
TEST_F(ArgumentsTest, NamesAndResponseFilesInOrder) {
  env.PutFile("LIST.TXT",
              "  a.zip  the first file\r\n"
              "\r\n"
              "   \r\n"
              "\tb.zip\r\n"
              "@c.zip\r\n" +
                  std::string(78, ' ') +
                  "c.zip\r\n"
                  "c.zip\n");
  EXPECT_EQ(
      Run({"b.zip", "@list.txt", "a.zip"}),
      (Messages{"New size of B.ZIP is 5", "New size of A.ZIP is 5",
                "\tB.ZIP not found in database!", "@C.ZIP not found in database!",
                "C. not found in database!", "New size of C.ZIP is 5", "New size of A.ZIP is 5"}));
  EXPECT_FALSE(run.stopped());
}

// Each unreadable file costs one message and the run goes on to b.zip. A lone @ asks for a file
// with an empty name, which leaves two blanks in its message.
TEST_F(ArgumentsTest, ResponseFilesThatCannotBeRead) {
  env.PutFile("LOCKED.TXT", "a.zip\n");
  env.FailOpen("LOCKED.TXT", platform::kDosAccessDenied);
  env.PutFile("BAD.TXT", "a.zip\n");
  env.FailReads("BAD.TXT", platform::kDosGeneralFailure);
  env.AddDirectory("FOLDER");
  EXPECT_EQ(Run({"@", "@missing.txt", "@locked.txt", "@bad.txt", "@folder", "b.zip"}),
            (Messages{"Response file  not found.  Skipping!",
                      "Response file MISSING.TXT not found.  Skipping!",
                      "Unable to open response file LOCKED.TXT.  Skipping!",
                      "Error reading response file BAD.TXT.  Skipping!",
                      "Response file FOLDER not found.  Skipping!", "New size of B.ZIP is 5"}));
  EXPECT_EQ(env.open_handles(), 0);
}

// Names typed on Linux are in the locale's encoding (UTF-8 here); the
// host's are code page 437, where "Ä" is 8Eh. A response-file line that is
// not valid UTF-8 was written on the DOS side and is taken as code page 437.
// A character that code page 437 lacks makes a name that cannot be asked for.
TEST_F(ArgumentsTest, NamesInTheLocalesEncodingBecomeCodePage437) {
  testing_support::ScopedCtypeLocale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  services.Add("\x8EPFEL.ZIP", 1);  // ÄPFEL.ZIP
  env.PutFile("C:\\FILES\\\x8EPFEL.ZIP", "apples");
  env.PutFile("LIST.TXT",
              "\xC3\xA4pfel.zip  UTF-8, lower case\n"
              "\x84pfel.zip  written on DOS\n"
              "\xE2\x82\xACURO.ZIP  no such character\n"
              "a.zip  costs 5 \xE2\x82\xAC\n" +
                  std::string(79, ' ') + "\xC3\x84pfel.zip\n");
  // The last argument is not valid UTF-8 and is taken as code page 437 too. The euro sign in the
  // remark after a.zip does no harm, as it is not part of the name.
  EXPECT_EQ(
      Run({"\xC3\x84PFEL.ZIP", "@list.txt", "pre\xE2\x82\xACx.zip", "\x8Epfel.zip"}),
      (Messages{"New size of \x8EPFEL.ZIP is 6", "New size of \x8EPFEL.ZIP is 6",
                "New size of \x8EPFEL.ZIP is 6",
                "?URO.ZIP: U+20AC has no code page 437 form.  Skipping!", "New size of A.ZIP is 5",
                // 80 characters: the 79 blanks and the name's first.
                "\x8E not found in database!",
                "PRE?X.ZIP: U+20AC has no code page 437 form.  Skipping!",
                "New size of \x8EPFEL.ZIP is 6"}));
}

// "@-" reads standard input by the rules of a response file, wherever it
// stands among the arguments; a file named "-" is not looked at.
TEST_F(ArgumentsTest, StandardInputAsAResponseFile) {
  env.PutFile("-", "c.zip\n");
  services.standard_input.text =
      "  a.zip  the first file\r\n\r\n\tb.zip\n@c.zip\n" + std::string(78, ' ') + "c.zip\r\nc.zip";
  // The second "@-" finds the stream at its end and adds nothing, not even a message. The final
  // c.zip has no line end and still counts.
  EXPECT_EQ(
      Run({"b.zip", "@-", "a.zip", "@-"}),
      (Messages{"New size of B.ZIP is 5", "New size of A.ZIP is 5",
                "\tB.ZIP not found in database!", "@C.ZIP not found in database!",
                "C. not found in database!", "New size of C.ZIP is 5", "New size of A.ZIP is 5"}));
  EXPECT_FALSE(run.stopped());
}

TEST_F(ArgumentsTest, StandardInputThatCannotBeRead) {
  struct Case {
    const char* what;
    bool usable;
    std::string text;
    ResponseStream::Status end;
    Messages messages;
  } cases[] = {
      {"closed or a terminal",
       false,
       "a.zip\n",
       ResponseStream::Status::kEnd,
       {"Unable to open response file -.  Skipping!", "New size of B.ZIP is 5"}},
      {"read error after a line",
       true,
       "a.zip\nc.z",
       ResponseStream::Status::kError,
       {"New size of A.ZIP is 5", "Error reading response file -.  Skipping!",
        "New size of B.ZIP is 5"}},
      // A stop drops the line it cut short: "C.Z" is not a name to look up.
      {"stopped in a line",
       true,
       "a.zip\nc.z",
       ResponseStream::Status::kStopped,
       {"New size of A.ZIP is 5", "New size of B.ZIP is 5"}},
  };
  for (const Case& c : cases) {
    // Fresh services for each case, since messages and the stream's position would carry over; env
    // with its files is shared.
    FakeServices fake;
    fake.areas = services.areas;
    fake.records = services.records;
    fake.standard_input.usable = c.usable;
    fake.standard_input.text = c.text;
    fake.standard_input.end = c.end;
    ArgumentRun one_run(fake.Context(env), fake.standard_input);
    one_run.ProcessArguments({"@-", "b.zip"});
    EXPECT_EQ(fake.messages, c.messages) << c.what;
  }
}

TEST_F(ArgumentsTest, CancelWhileReadingStandardInput) {
  services.standard_input.text = "a.zip\nb.zip\n";
  services.cancel_after_polls = 1;  // before "@-", then after its first line
  EXPECT_EQ(Run({"@-", "c.zip"}), Messages{"New size of A.ZIP is 5"});
  EXPECT_TRUE(run.stopped());
}

// The name is 84 characters long and loses its ".ZIP" to the cut. The empty argument yields no
// message.
TEST_F(ArgumentsTest, ArgumentsAreCutAt80Characters) {
  std::string name = std::string(80, 'Q') + ".ZIP";
  EXPECT_EQ(Run({name, ""}), Messages{std::string(80, 'Q') + " not found in database!"});
}

TEST_F(ArgumentsTest, CancelBeforeAnArgumentSkipsTheRest) {
  services.cancel_after_polls = 1;  // the second poll sees Esc
  EXPECT_EQ(Run({"a.zip", "b.zip", "c.zip"}), Messages{"New size of A.ZIP is 5"});
  EXPECT_TRUE(run.stopped());
}

TEST_F(ArgumentsTest, CancelWhileReadingAResponseFile) {
  env.PutFile("LIST.TXT", "a.zip\nb.zip\nc.zip\n");
  services.cancel_after_polls = 1;  // before "@list.txt", then after its first line
  EXPECT_EQ(Run({"@list.txt", "c.zip"}), Messages{"New size of A.ZIP is 5"});
  EXPECT_TRUE(run.stopped());
  // A cancel in the middle of the file must still close it.
  EXPECT_EQ(env.open_handles(), 0);
}

}  // namespace
}  // namespace restamp
