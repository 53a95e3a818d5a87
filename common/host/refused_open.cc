#include "common/host/refused_open.h"

#include <vector>

#include "engine/error_meaning.h"
#include "engine/status.h"
#include "engine/table_names.h"
#include "platform/dos_path.h"
#include "platform/standard_error.h"

namespace common {
namespace {

// How ExplainOpenFailure ends for a file that opens now.
constexpr std::string_view kOpensNow = ": opens now";

}  // namespace

void ReportRetriedRefusal(std::string_view what, std::string_view refusal,
                          std::span<const std::string> files) {
  std::string line = "opening " + std::string(what) + " was refused (" + std::string(refusal) +
                     "), retrying as a sharing conflict; the file system answers: ";
  // When every file opens now, the refusal was another station's lock, the
  // conflict the retries are for: a busy board says nothing about it.
  bool any_problem = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) line += "; ";
    const std::string answer = platform::ExplainOpenFailure(files[i], /*writable=*/true);
    any_problem = any_problem || !answer.ends_with(kOpensNow);
    line += answer;
  }
  if (any_problem) platform::ReportToStandardError(line);
}

void ReportRetriedTableRefusal(std::string_view table_name) {
  const std::string refusal = "engine " + engine::ErrorWithMeaning(engine::EngineError());
  engine::TableFileNames names;
  if (!engine::BuildTableFileNames(table_name, &names)) {
    platform::ReportToStandardError("opening the table " + std::string(table_name) +
                                    " was refused (" + refusal +
                                    "), retrying as a sharing conflict; a name of its files "
                                    "would be longer than 64 characters");
    return;
  }
  const std::vector<std::string> files = {names.data, names.index, names.dialog};
  ReportRetriedRefusal("the table " + std::string(table_name), refusal, files);
}

}  // namespace common
