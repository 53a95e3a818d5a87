// The subcommands of isamtool. Each returns the program's exit code.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
struct IsamTable;
}

namespace isamtool {

using Arguments = std::vector<std::string>;

int RunCreate(const Arguments& args);  // NAME --record-length L --key LEN[:dup] ...
int RunStat(const Arguments& args);    // NAME
int RunCheck(const Arguments& args);   // NAME [--host ...]
// NAME --host [--long-words | --no-long-words]: the file database's checks.
int RunHostCheck(const Arguments& args);
int RunQx(const Arguments& args);      // FILE WORD...
int RunDump(const Arguments& args);    // NAME --index N
int RunRepair(const Arguments& args);  // NAME [--host]
// NAME; operations from `in`, one result line each to `out`.
int RunScript(const Arguments& args, std::istream& in, std::ostream& out);

// Starts the engine for a tool command (network mode 0 unless told
// otherwise); prints the failure and returns false.
bool StartEngine(uint8_t network_mode = 0);
void StopEngine();
// "error N: MEANING" of the current engine error.
std::string ErrorText();
// When the current engine failure was raised by a check that found a file's
// bytes wrong, says which on `errors` in a line of its own after the
// failure's line ("`prefix`the engine's check that refused it: ...").
void SayDamageSite(std::ostream& errors = std::cerr, std::string_view prefix = "isamtool: ");
// "DOS error N: " and what Linux answers now for the file `path` (opened
// for reading and writing with `writable`): "/srv/x/SALVAGE.TXT: Permission
// denied", "/srv/x/NOWHERE: No such file or directory".
std::string DosErrorText(uint16_t dos_error, const std::string& path, bool writable = true);

// Starts the engine and opens table `name` read-only. When either fails it
// says why (a failed open as `prefix` "cannot open NAME: error N" on
// `errors`), leaves the engine stopped and answers null.
engine::IsamTable* OpenForReading(const std::string& name, std::ostream& errors = std::cerr,
                                  std::string_view prefix = "isamtool: ");
// Closes a table of OpenForReading and stops the engine.
void CloseAndStop(engine::IsamTable** table);

}  // namespace isamtool
