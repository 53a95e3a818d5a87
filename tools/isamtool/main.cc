// isamtool: a maintenance shell over the engine's tables, for sysops and tests.
#include <cstring>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "common/frame/host_wiring.h"
#include "platform/standard_error.h"
#include "platform/stop_signals.h"
#include "tools/isamtool/commands.h"
#include "tools/tool_options.h"

namespace {

// The raw string ends only at the closing parenthesis followed by help and a quote, so quotes,
// backslashes and \xHH inside it print as they stand. Nothing ties this text to the code: a change
// to kCommands, to RunCommand or to the exit codes needs the same change here by hand.
constexpr char kHelp[] = R"help(usage: isamtool COMMAND NAME [OPTIONS]
       isamtool --help | --version

NAME is the table name: ALLFILES names ALLFILES.DAT, ALLFILES.IX and
ALLFILES.DIA (a DOS path with a drive letter, or a host path). Options may
come before or after NAME, with their value as the next argument or after
"=" (--index=1); "--" ends the options. The words of qx are taken as they are.

Commands:
  create NAME --record-length L --key LEN[:dup] ...
        Creates a table (replacing one of that name) with records of L bytes
        (21 to 65520) and one index per --key (at most 10), each with a key
        length of 1 to 35 bytes; ":dup" allows equal keys.
  check NAME
        Verifies the table completely: the data header and its free chain,
        and per index the key header, page item counts, entry order, child
        pointers, leaf depth, entry count, the free chain and the rows against
        the file size. Prints each violation, or "ok"; exit code 0 only when
        there is none.
  check NAME --host [--long-words | --no-long-words] [--station N]
        Also checks the host's file database: NAME is the ALLFILES table
        (its base name) or the directory that holds it, with ALLFILES.QX
        beside it. Every record reached from an index must be a sound
        section chain (sections within the data file and its highest record,
        none shared, free or visited twice, continuations beginning with 1,
        counts within a section, as many bytes as the record's length); the
        four keys of each record must be exactly the entries the indexes
        hold for it (no entry for another key, none missing, none twice);
        ALLFILES.QX must parse and every word that the keyword rules take
        from a record must lead to that record (other references may be
        there too). An update that the host filtered leaves out a new word
        that the old record held anywhere, even inside another word or in a
        field that is not indexed; such a word is reported as well, since
        the word search cannot find the record by it. Long texts count when bit 19 of FileDbOptions is set in
        the MAKEWILD.DAT beside the table; --long-words or --no-long-words
        decides instead. Lines starting "note: " are remarks (records left
        over by a failed addition, for example) that do not fail the check.
        A table that stations share (its dialog file holds their slots)
        cannot be opened read-only: with --station N the check opens it as
        station N (1 to 250) of network mode 2 and holds the table's read
        lock throughout, so that other stations wait with their changes.
        Choose a station number that no running node uses. Without it the
        table is read unlocked: run it while no station changes it.
  dump NAME --index N
        Prints the entries of index N in order, one a line: the key in double
        quotes (bytes other than printable ASCII, and \ and ", as \xHH) and
        the record number.
  repair NAME [--host [--salvage FILE] [--long-words | --no-long-words]]
        Brings a table back after a crash outside save mode: clears InUseFlag,
        replays a journal left in the dialog file, mends the data header and
        its free chain and rebuilds every index. Run it while no station uses
        the table. The index definitions come from the key headers. A generic
        table keeps the entries of its old trees that point at live records
        (keys cannot be built from raw records); when an old tree cannot be
        read whole it prints "index N lost entries: ..." and "repair
        incomplete: entries were lost" and exits with 1. The host's file
        database needs --host: without it nothing is changed, "NAME is the
        host's file database: repair it with --host ..." is printed and the
        exit code is 2.
        --host (the file database ALLFILES) builds the four keys of each
        record with the host layer. A record is indexed when an old index
        names it with the key it builds and its section chain is sound, or,
        when an old index is damaged, when the free chain can be trusted to
        say it is live. Every other record is one line
          record N (area A, "NAME"): REASON; WHAT WAS DONE
        REASON: "the intact indexes do not name it (a change cut short)",
        "no intact index names it and the free chain cannot be trusted",
        "its section chain cannot be rebuilt: ...", "record M holds its key
        K", or "the damaged indexes do not name it; the free chain says it
        is live". WHAT WAS DONE: "its sections freed", "indexed", "kept
        unindexed in the data file (--salvage FILE writes it out)" or
        "written to the salvage file, its sections freed". --salvage FILE
        writes each dropped or held-back record as a line NUMBER, AREA, NAME,
        REASON and the bytes read in hexadecimal, separated by tabs. Sections
        that no record reaches go to the free chain. ALLFILES.QX is rebuilt
        from the indexed records with the keyword rules (long texts as check
        --host decides, see there), written as NAME.$QX and put in place when
        complete. A line "records: ..." counts what was done.
        Ends with the checker (for --host the whole of check --host, words
        included); exit code 0 only when it finds nothing.
        check --host and repair show their progress on standard error when it
        is a terminal, and write nothing there otherwise.
  stat NAME
        Prints the data header and, per index, the key header, the depth of
        the tree and how full its pages are.
  run NAME [--network-mode M] [--station N] [--save]
        Reads engine operations from standard input, one a line, and prints one
        line for each: "ok" followed by the values returned, or "error N" with
        the engine's error number. Empty lines and lines starting with # are
        skipped; a malformed line prints "bad line N" (N counts every input
        line from 1) and the run goes on. Record numbers are decimal; record
        bytes are hexadecimal (two digits a byte).
          rec-insert HEX            -> ok RECNO
          rec-remove RECNO          -> ok
          rec-read RECNO            -> ok HEX
          rec-write RECNO HEX       -> ok
          key-insert INDEX RECNO HEXKEY
          key-remove INDEX RECNO HEXKEY
          key-lookup INDEX HEXKEY   -> ok RECNO
          key-atleast INDEX HEXKEY  -> ok RECNO HEXKEY
          key-rewind INDEX          -> ok
          key-step INDEX            -> ok RECNO HEXKEY
          key-total INDEX           -> ok COUNT
          lock-write                -> ok   (the table's write lock)
          lock-read                 -> ok   (a read lock)
          unlock                    -> ok   (whichever lock is held)
          sleep MS                  -> ok   (waits MS milliseconds)
        --network-mode M starts the engine in network mode M (0 none, 1 or 2
        byte-range locks) and opens the table shared, as station N
        (--station, 1 to 250). Changes of a shared table need the write lock;
        reads take a short read lock of their own when none is held. --save
        opens the table in save mode: every change is journalled in the
        dialog file and undone when it fails.
        HEX may be shorter than the record length (the rest is zeros), not
        longer. HEXKEY is 1 to 35 bytes, or "-" for the empty key. key-step
        passes back the record number and key that the index last handed out
        (by key-lookup, key-atleast or key-step; key-rewind clears them), as
        a walking caller does. The exit code is 0 unless the table could not be opened or
        closed.

  qx FILE WORD...
        Prints, for each word (upper-cased and cut to 15 characters, as the
        keyword index keeps words), one line: the word, a colon and the
        record references stored for it, newest first, separated by blanks;
        "none" when the word is not in the index. A damaged reference list
        ends where the damage starts. Opens FILE for reading only.

Exit codes: 0 success, 1 failure, 2 bad usage. create, repair and run are
not ended in the middle of a change by SIGTERM, SIGHUP or SIGQUIT: run stops
before its next line, create and repair when they are done, each with the
table closed, and the exit code is then 128 + the signal number. A lost
standard output (a closed pipe) does not stop them; they then end with 1.
)help";

using tools::OptionSpec;

// The options of each command. qx has none: its words may start with "-".
struct CommandOptions {
  // Compared with the first argument exactly, case included.
  const char* command;
  // Names without their leading dashes, each with true when the option takes a value.
  // CommandArguments puts the dashes back for the handlers.
  std::vector<OptionSpec> options;
};
// A command without options still needs its row, as stat has, because CommandArguments takes a
// name that is not found here for an unknown command. The rows say only which options a command
// accepts. Which of them belong together, such as --station with --host, is not expressed here.
const CommandOptions kCommands[] = {
    {"create", {{"record-length", true}, {"key", true}}},
    {"check",
     {{"host", false}, {"long-words", false}, {"no-long-words", false}, {"station", true}}},
    {"dump", {{"index", true}}},
    {"repair",
     {{"host", false}, {"salvage", true}, {"long-words", false}, {"no-long-words", false}}},
    {"stat", {}},
    {"run", {{"network-mode", true}, {"station", true}, {"save", false}}},
};

// The command's arguments as its handler reads them: the operands in order,
// then each option as "--name" followed by its value, in order. False (with
// the message printed) for a bad option.
bool CommandArguments(const std::string& command, std::span<char* const> args,
                      isamtool::Arguments* out) {
  // This must come before the search, since qx has no row in kCommands and would be reported as
  // unknown. Its arguments are copied untouched, so a word such as "--host" or "--" reaches RunQx
  // as a word to look up. RunQx itself counts the arguments.
  if (command == "qx") {
    out->assign(args.begin(), args.end());
    return true;
  }
  // The parser is given the options of the one matching row, so the same name can take a value in
  // one command and be absent from another. Names are unique in the table, and the first match
  // settles the result.
  for (const CommandOptions& entry : kCommands) {
    if (command != entry.command) continue;
    tools::ParsedArguments parsed;
    std::string problem;
    // The parser reports its problem as text and prints nothing itself; the command's name is put
    // in front here. *out is left untouched on this path, and main ends with 2 without calling a
    // handler.
    if (!tools::ParseOptions(args, entry.options, &parsed, &problem)) {
      std::cerr << "isamtool " << command << ": " << problem << " (see isamtool --help)\n";
      return false;
    }
    *out = parsed.operands;
    // Handlers see one fixed form, however the options were typed. For example "check --station=3
    // ALLFILES --host" becomes ALLFILES, --station, 3, --host, so a handler never has to split at
    // "=" and can take the argument after --station as its value. Repeated options stay separate
    // and in order, which matters for create, where each --key describes one index.
    for (const tools::ParsedOption& option : parsed.options) {
      out->push_back("--" + option.name);
      // Options without a value add one element and the others two. A handler that steps over a
      // value relies on this pairing.
      if (option.value) out->push_back(*option.value);
    }
    return true;
  }
  // Reached when no row matched. The message goes to standard error, so a script that reads
  // standard output gets nothing from a mistyped command.
  std::cerr << "isamtool: unknown command '" << command << "' (see isamtool --help)\n";
  return false;
}

// The handler's result is the exit code, which main passes on as it is for commands that
// ChangesATable does not list. A new command needs a branch here as well as a row in kCommands,
// and a place in ChangesATable when it writes.
int RunCommand(const std::string& command, const isamtool::Arguments& args) {
  if (command == "create") return isamtool::RunCreate(args);
  if (command == "stat") return isamtool::RunStat(args);
  if (command == "check") return isamtool::RunCheck(args);
  if (command == "dump") return isamtool::RunDump(args);
  if (command == "qx") return isamtool::RunQx(args);
  if (command == "repair") return isamtool::RunRepair(args);
  // The streams are parameters of this handler alone, so its script and its answers are not bound
  // to the standard streams.
  if (command == "run") return isamtool::RunScript(args, std::cin, std::cout);
  // CommandArguments has already refused unknown names, so this is met only by a command that has
  // a row in kCommands but no branch above.
  std::cerr << "isamtool: unknown command '" << command << "' (see isamtool --help)\n";
  return 2;
}

// The commands that a stop signal or a lost output must not cut short in
// the middle of a change (see the exit codes in the help).
bool ChangesATable(const std::string& command) {
  // For these names main installs the stop handlers and lets FinalExitCode settle the exit code. A
  // writing command left out of the list would run without those handlers.
  return command == "create" || command == "repair" || command == "run";
}

}  // namespace

// The command must be the first argument; options are looked for only after it. Descriptors come
// first because a system that hands out the lowest free number would give a closed standard
// output's number to the next file opened, and text meant for the terminal would land in that
// file.
int main(int argc, char** argv) {
  // Before anything opens a file: see standard_error.h.
  platform::OpenClosedStandardDescriptors();
  // The host database's lock retries and fatal reports as the programs have
  // them.
  common::ConnectHostToFrame();
  // The count is tested first, because argv[1] is a null pointer when there are no arguments and
  // strcmp may not be given one. The help is printed either way, but a bare "isamtool" counts as
  // bad usage and ends with 2.
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::cout << kHelp;
    return argc < 2 ? 2 : 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::cout << "isamtool (WC file database tools) " << WC_VERSION << "\n";
    return 0;
  }
  std::string command = argv[1];
  isamtool::Arguments args;
  // At least two elements are certain here, so argv + 2 is at most the end of the array: "isamtool
  // stat" gives an empty span, and the handler deals with the missing name.
  if (!CommandArguments(command, std::span<char* const>(argv + 2, argv + argc), &args)) return 2;
  if (!ChangesATable(command)) return RunCommand(command, args);
  // Installed after the arguments are accepted and before the command starts, so the handlers are
  // in place before it opens a table.
  platform::InstallStopHandlers();
  // The code is held back rather than returned, since a stop signal can replace it: SIGTERM,
  // number 15, gives 143.
  int code = RunCommand(command, args);
  // Buffered text may meet a closed pipe only when it is written out. Without the flush that
  // failure would come after the exit code was chosen.
  std::cout.flush();
  // The stream keeps its error state, so this also notices output lost earlier in the run. It has
  // to be noted before FinalExitCode is asked.
  if (!std::cout) platform::NoteOutputLost();
  return platform::FinalExitCode(code);
}
