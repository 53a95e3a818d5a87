#include "tools/isamtool/repair_file.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "engine/file_errors.h"
#include "engine/status.h"

namespace isamtool {
namespace {

// The engine reads and writes in pieces of this many bytes at most.
constexpr uint32_t kTransferPiece = 65520;
constexpr uint32_t kZeroPiece = 1536;

bool Failed(uint16_t error) {
  engine::ReportError(error);
  return false;
}

bool Outcome(uint16_t dos, engine::FileCall call) {
  return dos == platform::kDosOk || Failed(engine::FileCallError(call, dos));
}

bool RangeFits(uint32_t position, uint32_t count) {
  return static_cast<uint64_t>(position) + count <= 0xFFFFFFFFull;
}

}  // namespace

bool RepairFile::Create() {
  std::unique_ptr<platform::File> handle;
  if (!Outcome(platform::CurrentEnv()->CreateFile(name_, &handle), engine::FileCall::kCreate)) {
    return false;
  }
  handle_ = std::move(handle);
  return true;
}

bool RepairFile::Open(bool read_only) {
  std::unique_ptr<platform::File> handle;
  uint16_t dos = platform::CurrentEnv()->OpenFile(
      name_, read_only ? platform::OpenAccess::kReadOnly : platform::OpenAccess::kReadWrite,
      &handle);
  if (!Outcome(dos, engine::FileCall::kOpen)) return false;
  handle_ = std::move(handle);
  return true;
}

bool RepairFile::Close() {
  if (handle_ == nullptr) return Outcome(platform::kDosInvalidHandle, engine::FileCall::kClose);
  uint16_t dos = handle_->Close();
  handle_.reset();
  return Outcome(dos, engine::FileCall::kClose);
}

bool RepairFile::ReadAt(uint32_t position, void* buffer, uint32_t count) {
  if (handle_ == nullptr) return Outcome(platform::kDosInvalidHandle, engine::FileCall::kHandle);
  if (!RangeFits(position, count)) return Failed(engine::kErrDosFailure);
  auto* bytes = static_cast<uint8_t*>(buffer);
  uint32_t done_total = 0;
  while (done_total < count) {
    uint32_t piece = std::min(count - done_total, kTransferPiece);
    std::size_t done = 0;
    uint16_t dos = handle_->ReadAt(position + done_total, bytes + done_total, piece, &done);
    if (!Outcome(dos, engine::FileCall::kHandle)) return false;
    if (done < piece) return Failed(engine::kErrShortRead);
    done_total += piece;
  }
  return true;
}

bool RepairFile::WriteAt(uint32_t position, const void* buffer, uint32_t count) {
  if (handle_ == nullptr) return Outcome(platform::kDosInvalidHandle, engine::FileCall::kHandle);
  if (!RangeFits(position, count)) return Failed(engine::kErrDosFailure);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  uint32_t done_total = 0;
  while (done_total < count) {
    uint32_t piece = std::min(count - done_total, kTransferPiece);
    std::size_t done = 0;
    uint16_t dos = handle_->WriteAt(position + done_total, bytes + done_total, piece, &done);
    if (!Outcome(dos, engine::FileCall::kHandle)) return false;
    if (done < piece) return Failed(engine::kErrShortWrite);
    done_total += piece;
  }
  return true;
}

bool RepairFile::WriteZeros(uint32_t position, uint32_t count) {
  static const std::array<uint8_t, kZeroPiece> zeros{};
  if (!RangeFits(position, count)) return Failed(engine::kErrDosFailure);
  while (count > 0) {
    uint32_t piece = std::min(count, kZeroPiece);
    if (!WriteAt(position, zeros.data(), piece)) return false;
    position += piece;
    count -= piece;
  }
  return true;
}

bool RepairFile::Size(uint32_t* size) {
  if (handle_ == nullptr) return Outcome(platform::kDosInvalidHandle, engine::FileCall::kHandle);
  uint64_t bytes = 0;
  if (!Outcome(handle_->Size(&bytes), engine::FileCall::kHandle)) return false;
  if (bytes > 0xFFFFFFFFull) return Failed(engine::kErrDosFailure);
  *size = static_cast<uint32_t>(bytes);
  return true;
}

bool RepairFile::ReadDataHeader(engine::DataHeaderImage* header) {
  uint8_t bytes[engine::kDataHeaderSize];
  if (!ReadAt(0, bytes, engine::kDataHeaderSize)) return false;
  *header = engine::DecodeDataHeader(bytes);
  const uint16_t error = engine::DataHeaderError(*header);
  return error == engine::kErrNone || Failed(error);
}

}  // namespace isamtool
