// mkdemo: builds a realistic demo host installation for the three programs.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "common/frame/host_wiring.h"
#include "platform/env.h"
#include "platform/standard_error.h"
#include "platform/stop_signals.h"
#include "tools/mkdemo/demo_content.h"
#include "tools/mkdemo/demo_installation.h"
#include "tools/tool_options.h"

namespace {

constexpr char kHelp[] =
    "usage: mkdemo DIR [--files N] [--areas N] [--seed S] [--network-type T] [--save-mode]\n"
    "              [--records-only]\n"
    "       mkdemo --help | --version\n"
    "\n"
    "Builds a demo host installation in DIR (created when missing; it must not\n"
    "hold one already): MAKEWILD.DAT, NODEINFO.DAT, FILEAREA.DAT and the file\n"
    "database in DIR/C/WC40, the files themselves on drives C: to G: below DIR.\n"
    "The same options and seed always give the same installation.\n"
    "\n"
    "  --files N         file records (default 5000)\n"
    "  --areas N         file areas, 1 to 2000 (default 24)\n"
    "  --seed S          seed of the generated content (default 1)\n"
    "  --network-type T  the host's network type, 0, 1 or 2 (default 0)\n"
    "  --save-mode       the host's save mode for the file database\n"
    "  --records-only    the file database alone, none of its files on disk\n"
    "\n"
    "Options may come before or after DIR, with their value as the next argument\n"
    "or after \"=\" (--files=100); \"--\" ends the options.\n"
    "\n"
    "At the end it prints the environment the programs need; DIR/DEMO.ENV holds\n"
    "the same lines for a shell to source.\n";

// The whole text has to be a number within low to high: "12x" stops strtoll at the x and is
// refused, as is empty text. On false, *value keeps what it held.
bool ParseNumber(std::string_view text, long long low, long long high, long long* value) {
  if (text.empty()) return false;
  // strtoll reads up to a terminating NUL, which a string_view need not have, so it gets a copy.
  std::string copy(text);
  char* end = nullptr;
  long long v = std::strtoll(copy.c_str(), &end, 10);
  if (*end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

// A null problem means that help was asked for: the text goes to stdout and the exit code is 0.
// With a problem, both go to stderr and the code is 2.
int Usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "mkdemo: %s\n\n", problem);
  std::fputs(kHelp, problem != nullptr ? stderr : stdout);
  return problem != nullptr ? 2 : 0;
}

// main tells these apart by name, and its last else takes whatever is left as network-type. A new
// option with a value therefore needs a branch of its own there.
constexpr tools::OptionSpec kOptions[] = {
    {"files", true},      {"areas", true},         {"seed", true},       {"network-type", true},
    {"save-mode", false}, {"records-only", false}, {"help", false, 'h'}, {"version", false},
};

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file: see standard_error.h.
  platform::OpenClosedStandardDescriptors();
  platform::InstallStopHandlers();
  // The host database's lock retries and fatal reports as the programs have
  // them.
  common::ConnectHostToFrame();
  tools::ParsedArguments parsed;
  std::string problem;
  // The first argument is the program name, which ParseOptions must not get: it puts a name of its
  // own in front.
  if (!tools::ParseOptions(std::span<char* const>(argv + 1, argv + argc), kOptions, &parsed,
                           &problem)) {
    return Usage(problem.c_str());
  }
  mkdemo::DemoOptions options;
  for (const tools::ParsedOption& option : parsed.options) {
    const std::string& name = option.name;
    // Options take effect in command-line order, so "--help --files=x" prints the help while
    // "--files=x --help" complains about the number. Errors found by ParseOptions come before
    // either.
    if (name == "help") return Usage(nullptr);
    if (name == "version") {
      std::printf("mkdemo (WC file database tools) %s\n", WC_VERSION);
      return 0;
    }
    if (name == "save-mode") {
      options.save_mode = true;
    } else if (name == "records-only") {
      options.files_on_disk = false;
    } else {
      // The options that reach this branch are declared with a value, and ParseOptions fails when
      // one is lacking, so the optional is set here.
      std::string_view value = *option.value;
      long long number = 0;
      if (name == "files") {
        // The upper limit also keeps the number within an int, so the cast below loses nothing.
        if (!ParseNumber(value, 0, 100000000, &number)) return Usage("--files takes 0 or more");
        options.files = static_cast<int>(number);
      } else if (name == "areas") {
        if (!ParseNumber(value, 1, mkdemo::kMaxAreas, &number)) {
          return Usage("--areas takes 1 to 2000");
        }
        options.areas = static_cast<int>(number);
      } else if (name == "seed") {
        if (!ParseNumber(value, 0, 0x7FFFFFFFFFFFFFFFll, &number)) {
          return Usage("--seed takes a number");
        }
        options.seed = static_cast<uint64_t>(number);
      } else {
        if (!ParseNumber(value, 0, 2, &number)) return Usage("--network-type takes 0, 1 or 2");
        options.network_type = static_cast<uint8_t>(number);
      }
    }
  }
  if (parsed.operands.empty()) return Usage("DIR is missing");
  if (parsed.operands.size() > 1) {
    // The joined string is a temporary that lives until the end of this full expression, so its
    // c_str() stays valid while Usage prints it.
    return Usage(("unexpected argument '" + parsed.operands[1] + "'").c_str());
  }
  options.dir = parsed.operands[0];

  // The callback refers to the very object that holds it. A copy of options would still read files
  // from this one, so this one has to outlive the calls; here it lasts until main returns.
  options.progress = [&options](int64_t records) {
    std::fprintf(stderr, "mkdemo: %lld of %d records\n", static_cast<long long>(records),
                 options.files);
  };
  mkdemo::DemoSummary summary;
  std::string error;
  if (!mkdemo::BuildDemoInstallation(*platform::CurrentEnv(), options, &summary, &error)) {
    std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
    return 1;
  }
  std::printf("mkdemo: %lld file records in %d areas, %lld of the files on disk.\n",
              static_cast<long long>(summary.records), summary.areas,
              static_cast<long long>(summary.on_disk));
  std::printf("Set this environment for the programs (or source DEMO.ENV in the demo):\n%s",
              summary.env_text.c_str());
  // stdout may be buffered, so a failed write can show up as late as the flush. ferror adds
  // failures of earlier writes, and both are looked at before the exit code is settled.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) platform::NoteOutputLost();
  return platform::FinalExitCode(0);
}
