// Helpers on DOS path texts: taking a path apart, testing for a file, and
// finding a file the way a command is found.
#pragma once

#include <string_view>

#include "platform/env.h"
#include "platform/text.h"

namespace common {

using PathText = platform::Text<255>;

// The directory of a path without its file name: "C:\WC\NAME" gives "C:\WC",
// "C:\NAME" gives "C:\", "C:NAME" gives "C:", "\NAME" gives "\", a bare name
// gives the empty text.
PathText DirectoryPart(std::string_view path);

// The path with a backslash appended, unless it is empty or already ends in
// a backslash or a colon.
PathText WithBackslash(std::string_view path);

// True when the path names a file (not a directory or volume label). The
// empty path, and every error, give false. No wildcards. Without `env`, on
// the installed Env (the start-up's search for the host installation).
bool FileExists(platform::Env& env, std::string_view path);
bool FileExists(std::string_view path);

// Looks for `name` in the current directory, then in the program's own
// directory, then in each element of PATH (':'-separated, empty elements
// skipped). On success `*path` is where it was found (the name unchanged
// when found in the current directory); otherwise the name unchanged.
bool FindOnPath(std::string_view name, PathText* path);

}  // namespace common
