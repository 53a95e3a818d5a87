// Restamp's walk over its arguments: file names and @response files, in
// command-line order, until the operator cancels.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/frame/program_context.h"
#include "platform/text.h"
#include "restamp/response_file.h"

namespace restamp {

// A name that holds `character`, which code page 437 lacks; `name` shows it
// as '?'.
platform::Text255 NoCp437FormMessage(std::string_view name, char32_t character);

class ArgumentRun {
 public:
  // "@-" reads its lines from `standard_input`.
  ArgumentRun(const common::ProgramContext& context, ResponseStream& standard_input)
      : context_(context), services_(context.services), standard_input_(standard_input) {}

  // Converts each argument from the locale's encoding to code page 437
  // (an argument that is not valid in it is taken as code page 437 bytes),
  // upper-cases it and handles it; once a cancel has been seen
  // the remaining arguments are skipped.
  void ProcessArguments(const std::vector<std::string>& arguments);
  // One upper-cased argument: a file name, or "@" and a response file.
  void ProcessArgument(std::string_view argument);
  // One response file: the first word of every line is a file name. The
  // name "-" stands for standard input.
  void ProcessResponseFile(std::string_view name);

  bool stopped() const { return stopped_; }

 private:
  // Handles the lines of an open response file, then closes it.
  void ProcessLines(ResponseFileReader& reader, std::string_view name);

  const common::ProgramContext context_;
  common::ProgramServices& services_;
  ResponseStream& standard_input_;
  bool stopped_ = false;
};

}  // namespace restamp
