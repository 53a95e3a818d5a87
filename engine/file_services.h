// The engine's file services over platform::File; file_errors.h has the
// engine numbers of their failures. Positions and counts are 32-bit as in
// the file formats. Public for a tool that reads and mends a table's files
// where the engine refuses to open the table (isamtool's repair), so that
// it reads, writes and reports exactly as the engine does.
//
// Each service sets the status on failure and leaves it alone on success; the
// operation that calls it has reset it. After every call the critical-error
// flags win over the DOS result (drive not ready 10110, lock refusal 10140).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/file_errors.h"
#include "platform/env.h"

namespace engine {

// One file of a table: the open handle (none while closed) and its DOS name
// (at most 64 characters).
struct FileBlock {
  std::unique_ptr<platform::File> handle;
  std::string name;
  bool is_open() const { return handle != nullptr; }
};

// Creates (or empties) `file.name` and leaves it open read/write.
bool CreateTableFile(FileBlock& file);
// Creates `file.name` only if no file has that name yet and leaves it open
// read/write. When another process made it first, `*existed` is set and
// nothing is opened; that is not an error.
bool CreateNewTableFile(FileBlock& file, bool* existed);
// Opens `file.name`. Every open is "deny none" on this platform; `shared`
// only documents the caller's intent.
bool OpenTableFile(FileBlock& file, bool read_only, bool shared);
// Closes the handle; the block is closed afterwards even when closing failed.
bool CloseTableFile(FileBlock& file);
bool DeleteTableFile(std::string_view name);

// Reads or writes `count` bytes at `position`, in pieces of 65520 bytes.
bool ReadAt(FileBlock& file, uint32_t position, void* buffer, uint32_t count);
bool WriteAt(FileBlock& file, uint32_t position, const void* buffer, uint32_t count);
// Reads up to `count` bytes (at most one piece) at `position` in one call of
// the system; `*done` is the number read. Fewer than `count` is no error:
// the file ends there, or (rarely) the system answered short.
bool ReadOnceAt(FileBlock& file, uint32_t position, void* buffer, uint32_t count, uint32_t* done);
// Writes `count` zero bytes at `position`.
bool WriteZeros(FileBlock& file, uint32_t position, uint32_t count);
bool FileSize(FileBlock& file, uint32_t* size);
// Commits the file's data to the medium. `shared_network` tells that the
// file belongs to a shared table in network mode 1 or 2.
bool FlushFile(FileBlock& file, bool shared_network);

inline constexpr uint32_t kTransferPiece = 65520;
inline constexpr uint32_t kZeroPiece = 1536;

}  // namespace engine

namespace engine {
// Cuts or extends the file to `size` bytes.
bool TruncateFile(FileBlock& file, uint32_t size);
}  // namespace engine
