/*
 * Opens and closes host files in a common loop: the result of each attempt goes to SharingRetry,
 * which accepts it or pauses and asks for another round. Only access denied counts as a refusal;
 * other errors leave the loop and end in FatalError. FileCanBeOpened stays outside this, with one
 * attempt and no report.
 */
#include "common/frame/host_file.h"

#include <string>

#include "common/frame/fatal_error.h"
#include "common/frame/frame.h"
#include "common/host/refused_open.h"
#include "common/host/retry_jitter.h"
#include "common/host/retry_note.h"
#include "engine/status.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/standard_error.h"
#include "platform/stop_signals.h"

namespace common {
namespace {

// Consecutive sharing refusals met by OpenFile and CloseFile, on any file.
uint8_t g_sharing_retries = 0;
// The random part of the pause.
RetryJitter g_jitter;

platform::Text255 Message(std::string_view head, std::string_view name) {
  platform::Text255 message(head);
  message += name;
  return message;
}

}  // namespace

// True means "stop looping", not success: an error other than a refusal also gives true, so
// callers must still test their result.
bool SharingRetry(bool refused, std::string_view name) {
  if (!refused) {
    g_sharing_retries = 0;
    return true;
  }
  // Tested before the count goes up: with a limit of 50, the first 50 refusals each get a pause
  // and the 51st is fatal.
  if (g_sharing_retries >= kLockRetryLimit) {
    FatalError(Message("Unable to lock file ", name).view(),
               static_cast<int16_t>(engine::EngineError()));
  }
  // Told to stop while another node holds the file: no table is open yet
  // (or any more), so the run ends here.
  if (platform::StopRequested()) EndRunForStop();
  ++g_sharing_retries;
  // The varying part keeps nodes that were refused together from trying again in step. Fifty
  // pauses add up to 25 to 50 seconds before the run gives up.
  platform::WaitMilliseconds(500 + g_jitter.Next(500));
  return false;
}

void OpenFile(HostFile& file, std::string_view name, uint16_t record_size) {
  file.name = FileNameText(name);
  file.record_size = record_size;
  uint16_t result = 0;
  int refusals = 0;
  do {
    result = platform::CurrentEnv()->OpenFile(name, platform::OpenAccess::kReadWrite, &file.handle);
    // Testing for exactly 2 makes this call once per open: a single refusal passes without it, and
    // later ones do not repeat it.
    if (result == platform::kDosAccessDenied && ++refusals == 2) {
      const std::string files[] = {std::string(name)};
      ReportRetriedRefusal(name, "DOS error 5", files);
    }
  } while (!SharingRetry(result == platform::kDosAccessDenied, name));
  if (result != platform::kDosOk) {
    // Must come before FatalError, which does not return.
    platform::ReportToStandardError("cannot open " + std::string(name) + " (DOS error " +
                                    std::to_string(result) +
                                    "): " + platform::ExplainOpenFailure(name, /*writable=*/true));
    FatalError(Message("Error opening file ", name).view(), static_cast<int16_t>(result));
  }
}

void CloseFile(HostFile& file) {
  FileNameText name = FileNameOf(file);
  uint16_t result = 0;
  do {
    // A missing handle gives an error that is not a refusal, so closing a file twice, or one that
    // was never opened, ends the program instead of retrying.
    result =
        file.handle ? file.handle->Close() : static_cast<uint16_t>(platform::kDosInvalidHandle);
  } while (!SharingRetry(result == platform::kDosAccessDenied, name.view()));
  if (result != platform::kDosOk) {
    FatalError(Message("Error closing file ", name.view()).view(), static_cast<int16_t>(result));
  }
  file.handle.reset();
}

bool FileCanBeOpened(std::string_view name) {
  std::unique_ptr<platform::File> handle;
  if (platform::CurrentEnv()->OpenFile(name, platform::OpenAccess::kReadWrite, &handle) !=
      platform::kDosOk) {
    return false;
  }
  handle->Close();
  return true;
}

FileNameText FileNameOf(const HostFile& file) {
  std::string_view name = file.name.view();
  // Without a zero byte, find gives npos and substr keeps the whole name.
  return FileNameText(name.substr(0, name.find('\0')));
}

}  // namespace common
