/*
 * Checks the command-line option parser through two tables of cases. The helper below turns a
 * parse into one line of text, operands first, then a bar, then the options in the order given, or
 * the word "refused" on failure. One test compares that text for accepted input, the other
 * compares the problem message for refused input.
 */
#include "tools/tool_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tools::OptionSpec;

// "seed", "station" and "save" share their first letter, which is what makes "--s" ambiguous
// below, while "--fi" fits "files" alone.
constexpr OptionSpec kSpecs[] = {
    {"files", true}, {"seed", true}, {"station", true}, {"save", false}, {"help", false, 'h'},
};

// The operands and options as one text: "D | files=10 save".
std::string Parse(std::vector<std::string> args, std::string* problem) {
  // The pointers lead into the strings of `args`, which is taken by value and so stays alive and
  // writable during the parse.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  tools::ParsedArguments parsed;
  problem->clear();
  if (!tools::ParseOptions(argv, kSpecs, &parsed, problem)) return "refused";
  std::string text;
  for (const std::string& operand : parsed.operands) text += operand + " ";
  text += "|";
  for (const tools::ParsedOption& option : parsed.options) {
    text += " " + option.name;
    // An empty value still prints its equals sign: "--files=" gives "files=", while a "save"
    // without a value gives just "save".
    if (option.value) text += "=" + *option.value;
  }
  return text;
}

TEST(ToolOptionsTest, AcceptsEveryFormOfAnOption) {
  struct Case {
    std::vector<std::string> args;
    std::string parsed;
  } cases[] = {
      {{}, "|"},
      {{"D", "--files", "10"}, "D | files=10"},
      {{"D", "--files=10"}, "D | files=10"},
      {{"--files=10", "D"}, "D | files=10"},
      {{"--fi", "7", "D"}, "D | files=7"},
      {{"D", "--station", "-1"}, "D | station=-1"},
      {{"D", "--files="}, "D | files="},
      {{"A", "--save", "B", "--save"}, "A B | save save"},
      {{"--seed", "1", "--seed=2"}, "| seed=1 seed=2"},
      {{"-", "-h"}, "- | help"},
      {{"D", "--", "--files=1", "-h"}, "D --files=1 -h |"},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_EQ(Parse(c.args, &problem), c.parsed) << testing::PrintToString(c.args) << problem;
  }
}

TEST(ToolOptionsTest, NamesTheOptionItRefuses) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{"D", "--colour"}, "unknown option '--colour'"},
      {{"--colour=blue", "D"}, "unknown option '--colour'"},
      {{"D", "-x"}, "unknown option '-x'"},
      {{"D", "--files"}, "option '--files' needs a value"},
      {{"--save=yes"}, "option '--save' takes no value"},
      {{"--s", "1"}, "ambiguous option '--s'"},
      {{"D", "--files", "1", "--help=1"}, "option '--help' takes no value"},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_EQ(Parse(c.args, &problem), "refused") << testing::PrintToString(c.args);
    EXPECT_EQ(problem, c.problem) << testing::PrintToString(c.args);
  }
}

}  // namespace
