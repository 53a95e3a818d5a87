/*
 * Wraps the platform's file calls so that each failure ends as an engine error in the status and a
 * false return. A service on an open block first checks the handle, then the range where it has
 * one, makes the call and passes the DOS result on to be judged together with the engine-wide
 * critical-error flags. Longer transfers are cut into pieces, and each piece is judged before the
 * next one starts. The flags outlive a single call, so the operation must have reset the status
 * before its first service.
 */
#include "engine/file_services.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

#include "engine/internal/engine_state.h"
#include "engine/status.h"
#include "platform/env.h"

namespace engine {
namespace {

using Service = FileCall;

// The outcome of one file call: the critical-error flags first, then DOS.
bool Outcome(uint16_t dos, Service service) {
  // Only reads the flags; ResetStatus clears them. While one is still set, a later call in the
  // same operation fails too, even if it returned kDosOk.
  const EngineState& engine = Engine();
  if (engine.critical_error_seen) return Fail(kErrDriveNotReady);
  if (engine.lock_refusal_seen) return Fail(kErrDosFailure);
  if (dos != platform::kDosOk) return Fail(FileCallError(service, dos));
  return true;
}

// Adds in 64 bits, because 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32. The end may be at most
// 0xFFFFFFFF, so that position takes 15 more bytes but not 16. This also keeps the position sums
// in the transfer loops from wrapping.
bool RangeFits(uint32_t position, uint32_t count) {
  return static_cast<uint64_t>(position) + count <= 0xFFFFFFFFull;
}

}  // namespace

// A DOS error gets its own number only for the calls listed under it; other pairs leave the switch
// and become kErrDosFailure. So kDosInvalidAccess is kErrDosInvalidAccess for an open but
// kErrDosFailure for a create.
uint16_t FileCallError(FileCall call, uint16_t dos) {
  switch (dos) {
    case platform::kDosFileNotFound:
      if (call == FileCall::kCreate || call == FileCall::kOpen || call == FileCall::kDelete) {
        return kErrDosFileNotFound;
      }
      break;
    case platform::kDosPathNotFound:
      if (call == FileCall::kCreate || call == FileCall::kOpen || call == FileCall::kDelete) {
        return kErrDosPathNotFound;
      }
      break;
    case platform::kDosTooManyOpenFiles:
      if (call == FileCall::kCreate || call == FileCall::kOpen) return kErrDosTooManyFiles;
      break;
    case platform::kDosInvalidHandle:
      if (call == FileCall::kClose || call == FileCall::kHandle) return kErrDosInvalidHandle;
      break;
    case platform::kDosInvalidAccess:
      if (call == FileCall::kOpen) return kErrDosInvalidAccess;
      break;
    default:
      break;
  }
  return kErrDosFailure;
}

bool CreateTableFile(FileBlock& file) {
  // The new handle stays local until the call is judged, so a failure leaves the block as it was
  // and drops any handle the call produced.
  std::unique_ptr<platform::File> handle;
  uint16_t dos = platform::CurrentEnv()->CreateFile(file.name, &handle);
  if (!Outcome(dos, Service::kCreate)) return false;
  file.handle = std::move(handle);
  return true;
}

bool CreateNewTableFile(FileBlock& file, bool* existed) {
  std::unique_ptr<platform::File> handle;
  uint16_t dos = platform::CurrentEnv()->CreateNewFile(file.name, &handle);
  *existed = dos == platform::kDosFileExists;
  // Tested before Outcome, which would turn kDosFileExists into kErrDosFailure. True therefore
  // does not prove that the file is open: the caller has to look at `*existed` first.
  if (*existed) return true;
  if (!Outcome(dos, Service::kCreate)) return false;
  file.handle = std::move(handle);
  return true;
}

bool OpenTableFile(FileBlock& file, bool read_only, bool /*shared*/) {
  std::unique_ptr<platform::File> handle;
  uint16_t dos = platform::CurrentEnv()->OpenFile(
      file.name, read_only ? platform::OpenAccess::kReadOnly : platform::OpenAccess::kReadWrite,
      &handle);
  if (!Outcome(dos, Service::kOpen)) return false;
  file.handle = std::move(handle);
  return true;
}

bool CloseTableFile(FileBlock& file) {
  if (!file.is_open()) return Outcome(platform::kDosInvalidHandle, Service::kClose);
  // The result is saved before the reset, which destroys the platform file.
  uint16_t dos = file.handle->Close();
  file.handle.reset();
  return Outcome(dos, Service::kClose);
}

bool DeleteTableFile(std::string_view name) {
  return Outcome(platform::CurrentEnv()->DeleteFile(name), Service::kDelete);
}

bool ReadAt(FileBlock& file, uint32_t position, void* buffer, uint32_t count) {
  if (!file.is_open()) return Outcome(platform::kDosInvalidHandle, Service::kHandle);
  if (!RangeFits(position, count)) return Fail(kErrDosFailure);
  auto* bytes = static_cast<uint8_t*>(buffer);
  uint32_t done_total = 0;
  // A count of 100000 goes as 65520 and then 34480 bytes; a count of 0 succeeds without a system
  // call. After a failure the buffer may hold the earlier pieces.
  while (done_total < count) {
    uint32_t piece = std::min(count - done_total, kTransferPiece);
    std::size_t done = 0;
    uint16_t dos = file.handle->ReadAt(position + done_total, bytes + done_total, piece, &done);
    if (!Outcome(dos, Service::kHandle)) return false;
    if (done < piece) return FailDamaged(kErrShortRead, DamageSite::kReadPastEnd);
    done_total += piece;
  }
  return true;
}

bool ReadOnceAt(FileBlock& file, uint32_t position, void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  if (!file.is_open()) return Outcome(platform::kDosInvalidHandle, Service::kHandle);
  // A count above one piece is refused, not split, since this service promises a single call.
  if (!RangeFits(position, count) || count > kTransferPiece) return Fail(kErrDosFailure);
  std::size_t read = 0;
  if (!Outcome(file.handle->ReadOnce(position, buffer, count, &read), Service::kHandle)) {
    return false;
  }
  *done = static_cast<uint32_t>(std::min<std::size_t>(read, count));
  return true;
}

bool WriteAt(FileBlock& file, uint32_t position, const void* buffer, uint32_t count) {
  if (!file.is_open()) return Outcome(platform::kDosInvalidHandle, Service::kHandle);
  if (!RangeFits(position, count)) return Fail(kErrDosFailure);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  uint32_t done_total = 0;
  while (done_total < count) {
    uint32_t piece = std::min(count - done_total, kTransferPiece);
    std::size_t done = 0;
    uint16_t dos = file.handle->WriteAt(position + done_total, bytes + done_total, piece, &done);
    if (!Outcome(dos, Service::kHandle)) return false;
    // Nothing is taken back: the pieces already written, and the part of this one, stay in the
    // file.
    if (done < piece) return Fail(kErrShortWrite);
    done_total += piece;
  }
  return true;
}

bool WriteZeros(FileBlock& file, uint32_t position, uint32_t count) {
  static const std::array<uint8_t, kZeroPiece> zeros{};
  // Checks the whole range first, so that a range too long fails before anything is written; the
  // check in WriteAt sees one piece at a time. A count of 4000 is written as 1536, 1536 and 928.
  if (!RangeFits(position, count)) return Fail(kErrDosFailure);
  while (count > 0) {
    uint32_t piece = std::min(count, kZeroPiece);
    if (!WriteAt(file, position, zeros.data(), piece)) return false;
    position += piece;
    count -= piece;
  }
  return true;
}

bool FileSize(FileBlock& file, uint32_t* size) {
  if (!file.is_open()) return Outcome(platform::kDosInvalidHandle, Service::kHandle);
  uint64_t bytes = 0;
  if (!Outcome(file.handle->Size(&bytes), Service::kHandle)) return false;
  // A larger size would lose its upper bits in the 32-bit result; `*size` is left unset on
  // failure.
  if (bytes > 0xFFFFFFFFull) return Fail(kErrDosFailure);
  *size = static_cast<uint32_t>(bytes);
  return true;
}

bool FlushFile(FileBlock& file, bool /*shared_network*/) {
  // A closed block fails even when commits are switched off.
  if (!file.is_open()) return Outcome(platform::kDosInvalidHandle, Service::kHandle);
  // Without commit, DOS flushed by closing a duplicate handle; written data
  // already reaches the system's cache with every write here, so there is
  // nothing to do. A failed commit is reported: the data may not be stored,
  // and reopening the file would hide that.
  if (!Settings().use_commit) return true;
  return Outcome(file.handle->Sync(), Service::kHandle);
}

}  // namespace engine

namespace engine {

bool TruncateFile(FileBlock& file, uint32_t size) {
  if (!file.is_open()) return Fail(kErrDosInvalidHandle);
  // A reference, so the tests after the call see the flags that Truncate itself raised.
  const EngineState& engine = Engine();
  uint16_t dos = file.handle->Truncate(size);
  if (engine.critical_error_seen) return Fail(kErrDriveNotReady);
  if (dos == platform::kDosInvalidHandle) return Fail(kErrDosInvalidHandle);
  if (dos != platform::kDosOk || engine.lock_refusal_seen) return Fail(kErrDosFailure);
  return true;
}

}  // namespace engine
