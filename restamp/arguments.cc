/*
 * Feeds file names to RefreshFileRecord, taken from the command line or from response files.
 * ProcessArguments converts and upper-cases an argument, ProcessArgument tells a name from a
 * response file, and ProcessLines takes the first word of each line. A name or response file that
 * cannot be used gets a message and the run goes on. A cancel request is remembered in stopped_,
 * which ends the loop over the arguments.
 */
#include "restamp/arguments.h"

#include "common/frame/dos_path_helpers.h"
#include "common/text/char_set.h"
#include "common/text/upcase.h"
#include "common/text/words.h"
#include "platform/text.h"
#include "platform/text_encoding.h"
#include "restamp/refresh.h"
#include "restamp/response_file.h"

namespace restamp {
namespace {

platform::Text255 ResponseMessage(std::string_view before, std::string_view name,
                                  std::string_view after) {
  platform::Text255 text(before);
  text += name;
  text += after;
  return text;
}

}  // namespace

platform::Text255 NoCp437FormMessage(std::string_view name, char32_t character) {
  return ResponseMessage(name, ": " + platform::CodePointName(character),
                         " has no code page 437 form.  Skipping!");
}

void ArgumentRun::ProcessArguments(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (stopped_) return;
    // Typed in the locale's encoding; the host's names are code page 437.
    platform::Cp437Conversion name = platform::LocaleToCp437(argument);
    if (name.no_cp437_form != 0) {
      // This branch never reaches ProcessArgument, which polls for a cancel otherwise, so it has
      // to poll here before showing its message.
      if (services_.CancelRequested()) {
        stopped_ = true;
        return;
      }
      platform::Text<80> shown(common::UpcaseText(name.text).view());
      services_.ShowMessage(NoCp437FormMessage(shown.view(), name.no_cp437_form).view());
      continue;
    }
    ProcessArgument(common::UpcaseText(name.text).view());
  }
}

void ArgumentRun::ProcessArgument(std::string_view argument) {
  // The limit of 80 includes the '@', so a response file's name keeps at most 79 characters.
  argument = argument.substr(0, 80);
  if (argument.empty()) return;
  if (services_.CancelRequested()) {
    stopped_ = true;
    return;
  }
  if (argument[0] != '@') {
    RefreshFileRecord(argument, context_);
    return;
  }
  ProcessResponseFile(argument.substr(1));
}

void ArgumentRun::ProcessResponseFile(std::string_view name) {
  ResponseFileReader reader;
  // "@-" takes the lines from standard input, by the same rules.
  if (name == "-") {
    if (reader.Open(standard_input_) != platform::kDosOk) {
      services_.ShowMessage(
          ResponseMessage("Unable to open response file ", name, ".  Skipping!").view());
      return;
    }
    ProcessLines(reader, name);
    return;
  }
  // Tested apart from Open so that a missing file gets its own message, distinct from one that
  // exists but cannot be opened.
  if (!common::FileExists(context_.env, name)) {
    services_.ShowMessage(ResponseMessage("Response file ", name, " not found.  Skipping!").view());
    return;
  }
  if (reader.Open(context_.env, name) != platform::kDosOk) {
    services_.ShowMessage(
        ResponseMessage("Unable to open response file ", name, ".  Skipping!").view());
    return;
  }
  ProcessLines(reader, name);
}

void ArgumentRun::ProcessLines(ResponseFileReader& reader, std::string_view name) {
  static constexpr common::CharSet kSpace = common::CharSet::Of(" ");
  for (;;) {
    ResponseLine line;
    ResponseFileReader::Result result = reader.NextLine(&line);
    if (result == ResponseFileReader::Result::kEnd) break;
    // Leaves the loop rather than the method, so that the reader is still closed below.
    if (result == ResponseFileReader::Result::kError) {
      services_.ShowMessage(
          ResponseMessage("Error reading response file ", name, ".  Skipping!").view());
      break;
    }
    platform::Text255 word = common::NthWord(1, line.view(), kSpace);
    // NthWord gives the word without its position, but NoCp437Form is asked about a range of the
    // line. For "  AB.TXT" the word starts at 2 and has 6 characters, so the range is 2 to 8. On a
    // blank line word_at is npos, which the test for an empty word keeps from being used.
    std::size_t word_at = line.view().find_first_not_of(' ');
    char32_t no_form = word.empty() ? 0 : reader.NoCp437Form(word_at, word_at + word.size());
    if (no_form != 0) {
      services_.ShowMessage(
          NoCp437FormMessage(common::UpcaseText(word.view()).view(), no_form).view());
    } else if (!word.empty()) {
      RefreshFileRecord(common::UpcaseText(word.view()).view(), context_);
    }
    // Polled after the line is handled, so the current name is finished before the run stops.
    if (services_.CancelRequested()) {
      stopped_ = true;
      break;
    }
  }
  reader.Close();
}

}  // namespace restamp
