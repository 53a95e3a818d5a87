/*
 * Measures a file through a short-lived read-only handle and hands failures back in the result.
 */
#include "common/frame/file_size.h"

#include <memory>

namespace common {

FileSize FileSizeOf(platform::Env& env, std::string_view path) {
  constexpr std::size_t kPathMax = 80;
  FileSize result;
  std::unique_ptr<platform::File> file;
  result.dos_error = env.OpenFile(path.substr(0, kPathMax), platform::OpenAccess::kReadOnly, &file);
  if (result.dos_error != platform::kDosOk) return result;
  result.dos_error = file->Size(&result.bytes);
  // Keeps bytes at 0 beside an error, whatever Size left there, and still goes on to the close.
  if (result.dos_error != platform::kDosOk) result.bytes = 0;
  file->Close();  // nothing was written; a failing close changes nothing
  return result;
}

}  // namespace common
