/*
 * Passes positioned reads and writes on one table file to the engine's file services and returns
 * their results unchanged; the header read also decodes and checks what it gets.
 */
#include "tools/isamtool/repair_file.h"

#include "engine/status.h"

namespace isamtool {

bool RepairFile::Create() { return engine::CreateTableFile(file_); }

bool RepairFile::Open(bool read_only) { return engine::OpenTableFile(file_, read_only, true); }

bool RepairFile::Close() { return engine::CloseTableFile(file_); }

bool RepairFile::ReadAt(uint32_t position, void* buffer, uint32_t count) {
  return engine::ReadAt(file_, position, buffer, count);
}

bool RepairFile::WriteAt(uint32_t position, const void* buffer, uint32_t count) {
  return engine::WriteAt(file_, position, buffer, count);
}

bool RepairFile::WriteZeros(uint32_t position, uint32_t count) {
  return engine::WriteZeros(file_, position, count);
}

bool RepairFile::Size(uint32_t* size) { return engine::FileSize(file_, size); }

bool RepairFile::ReadDataHeader(engine::DataHeaderImage* header) {
  uint8_t bytes[engine::kDataHeaderSize];
  if (!ReadAt(0, bytes, engine::kDataHeaderSize)) return false;
  *header = engine::DecodeDataHeader(bytes);
  // `*header` is already filled when the check fails. The error number is reported to the engine
  // status here, because the read itself succeeded and left none there.
  const uint16_t error = engine::DataHeaderError(*header);
  if (error == engine::kErrNone) return true;
  engine::ReportError(error);
  return false;
}

}  // namespace isamtool
