// Host files that the programs hold open (NODEINFO.DAT), opened and closed
// in the shared read/write mode with retries while another node's program
// refuses the access.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/env.h"
#include "platform/text.h"

namespace common {

using FileNameText = platform::Text<79>;

// A DOS file of fixed-length records bound to a name.
struct HostFile {
  std::unique_ptr<platform::File> handle;
  FileNameText name;
  uint16_t record_size = 0;
};

// Opens the existing file `name` shared for reading and writing. Returns
// only when it is open: a refusal (DOS code 5) is retried through
// SharingRetry, any other failure ends the program with "Error opening
// file " + name and the DOS code.
void OpenFile(HostFile& file, std::string_view name, uint16_t record_size);

// Closes the file, with the same retries; a failure ends the program with
// "Error closing file " + name and the DOS code.
void CloseFile(HostFile& file);

// One step of the sharing retries shared by OpenFile and CloseFile. Not
// refused: the count goes back to 0 and the result is accepted. Refused:
// after 50 refusals in a row the program ends with "Unable to lock file " +
// name and the engine's last error number; before that the count goes up,
// a pause of 500 to 999 ms follows and the caller tries again.
bool SharingRetry(bool refused, std::string_view name);

// True when `name` can be opened shared for reading and writing (it is
// closed again at once; errors of the close are ignored).
bool FileCanBeOpened(std::string_view name);

// The name bound to the file, up to its first zero byte, at most 79
// characters.
FileNameText FileNameOf(const HostFile& file);

}  // namespace common
