// isamtool qx FILE WORD...: the references a keyword index holds for words.
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "common/host/keyword_index.h"
#include "common/host/keyword_index_format.h"
#include "common/text/upcase.h"
#include "platform/env.h"
#include "platform/text_encoding.h"
#include "tools/isamtool/commands.h"

namespace isamtool {
namespace {

// A stored word in the locale's encoding; a character the locale cannot
// show, and every control byte, as \xHH.
std::string WordForLocale(std::string_view word) {
  std::string out;
  for (char c : word) {
    auto byte = static_cast<uint8_t>(c);
    std::optional<std::string> shown;
    if (byte >= 0x20 && byte != 0x7F) shown = platform::Cp437ToLocale(byte);
    if (shown) {
      out += *shown;
    } else {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      out += "\\x";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    }
  }
  return out;
}

}  // namespace

int RunQx(const Arguments& args) {
  if (args.size() < 2) {
    std::cerr << "usage: isamtool qx FILE WORD...\n";
    return 2;
  }
  common::InitUpcaseTable();
  platform::UseLocaleEncoding();
  common::KeywordIndex index(*platform::CurrentEnv());
  uint16_t error = index.OpenReadOnly(args[0]);
  if (error != platform::kDosOk) {
    std::cerr << "isamtool: cannot open " << args[0] << ": "
              << DosErrorText(error, args[0], /*writable=*/false) << "\n";
    return 1;
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    // Words are typed in the locale's encoding (one that is not valid in it
    // is taken as code page 437) and stored in code page 437, upper-cased
    // and cut to 15 characters.
    platform::Cp437Conversion typed = platform::LocaleToCp437(args[i]);
    if (typed.no_cp437_form != 0) {
      std::cerr << "isamtool: " << args[i] << ": " << platform::CodePointName(typed.no_cp437_form)
                << " has no code page 437 form, so no word holds it\n";
      std::cout << args[i] << ": none\n";
      continue;
    }
    common::KeywordText word(common::UpcaseText(typed.text).view());
    std::cout << WordForLocale(word.view()) << ":";
    std::vector<int32_t> references = index.References(word.view());
    if (references.empty()) std::cout << " none";
    for (int32_t reference : references) std::cout << " " << reference;
    std::cout << "\n";
  }
  index.Close();
  return 0;
}

}  // namespace isamtool
