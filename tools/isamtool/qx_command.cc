// isamtool qx FILE WORD...: the references a keyword index holds for words.
#include <iostream>
#include <string>

#include "common/keyword_index.h"
#include "common/keyword_index_format.h"
#include "common/upcase.h"
#include "platform/env.h"
#include "tools/isamtool/commands.h"

namespace isamtool {

int RunQx(const Arguments& args) {
  if (args.size() < 2) {
    std::cerr << "usage: isamtool qx FILE WORD...\n";
    return 2;
  }
  common::InitUpcaseTable();
  common::KeywordIndex index(*platform::CurrentEnv());
  uint16_t error = index.OpenReadOnly(args[0]);
  if (error != platform::kDosOk) {
    std::cerr << "isamtool: cannot open " << args[0] << ": DOS error " << error << "\n";
    return 1;
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    // Words are stored upper-cased and cut to 15 characters.
    common::KeywordText word(common::UpcaseText(args[i]).view());
    std::cout << word.view() << ":";
    std::vector<int32_t> references = index.References(word.view());
    if (references.empty()) std::cout << " none";
    for (int32_t reference : references) std::cout << " " << reference;
    std::cout << "\n";
  }
  index.Close();
  return 0;
}

}  // namespace isamtool
