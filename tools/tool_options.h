// Option parsing for the command-line tools, through getopt_long: an option
// and its value as two arguments or as --name=value, unambiguous
// abbreviations of a long name, options before or after the operands, and
// "--" ending the options. A lone "-" and negative numbers given as values
// ("--station -1") are taken as they are.
#pragma once

#include <getopt.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct OptionSpec {
  const char* name;  // the long name, without "--"
  bool takes_value;
  char short_name = '\0';  // '\0': none
};

struct ParsedOption {
  std::string name;  // the long name, whatever form was typed
  std::optional<std::string> value;
};

struct ParsedArguments {
  std::vector<std::string> operands;  // in command-line order
  std::vector<ParsedOption> options;  // in command-line order
};

// Parses args (the arguments after the program name, or after a command).
// False when an option is unknown, ambiguous, lacks its value or has one it
// does not take; `problem` then names the option as typed.
inline bool ParseOptions(std::span<char* const> args, std::span<const OptionSpec> known_options,
                         ParsedArguments* parsed, std::string* problem) {
  constexpr int kLongBase = 256;  // getopt values of the long options
  std::vector<option> table;
  std::string short_options = "-:";  // operands in order; ':' for a missing value
  for (std::size_t i = 0; i < known_options.size(); ++i) {
    const OptionSpec& known = known_options[i];
    table.push_back({known.name, known.takes_value ? required_argument : no_argument, nullptr,
                     kLongBase + static_cast<int>(i)});
    if (known.short_name != '\0') {
      short_options += known.short_name;
      if (known.takes_value) short_options += ':';
    }
  }
  table.push_back({nullptr, 0, nullptr, 0});

  // getopt_long reads argv from index 1 and may reorder it: it gets a copy.
  std::vector<char*> argv;
  std::string program = "tool";
  argv.push_back(program.data());
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size()) - 1;

  auto option_name = [&](int value) -> std::string {
    if (value >= kLongBase) return std::string("--") + known_options[value - kLongBase].name;
    return std::string("-") + static_cast<char>(value);
  };
  auto typed = [&](int index) {
    std::string_view text = index > 0 && index < argc ? argv[index] : "";
    return std::string(text.substr(0, text.find('=')));
  };

  *parsed = ParsedArguments();
  optind = 0;  // a fresh scan (glibc), also when called again in one process
  opterr = 0;
  for (;;) {
    const int before = optind == 0 ? 1 : optind;
    const int c = getopt_long(argc, argv.data(), short_options.c_str(), table.data(), nullptr);
    if (c == -1) break;
    if (c == 1) {
      parsed->operands.emplace_back(optarg);
      continue;
    }
    if (c == ':') {
      *problem = "option '" + option_name(optopt) + "' needs a value";
      return false;
    }
    if (c == '?') {
      if (optopt >= kLongBase) {
        *problem = "option '" + option_name(optopt) + "' takes no value";
      } else if (optopt != 0) {
        *problem = "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
      } else {
        std::string name = typed(before);
        int matches = 0;
        for (const OptionSpec& known : known_options) {
          if (name.size() > 2 && std::string_view(known.name).starts_with(name.substr(2)))
            ++matches;
        }
        *problem = (matches > 1 ? "ambiguous option '" : "unknown option '") + name + "'";
      }
      return false;
    }
    std::size_t index = static_cast<std::size_t>(c - kLongBase);
    if (c < kLongBase) {
      index = 0;
      while (known_options[index].short_name != c) ++index;  // getopt returns only listed letters
    }
    ParsedOption option{known_options[index].name, std::nullopt};
    if (optarg != nullptr) option.value = optarg;
    parsed->options.push_back(std::move(option));
  }
  for (int i = optind; i < argc; ++i) parsed->operands.emplace_back(argv[i]);
  return true;
}

}  // namespace tools
