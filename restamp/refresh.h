// Refreshing one file's record: its current size on disk and the present
// date and time, written under one hold of the table write lock.
#pragma once

#include <string_view>

#include "common/frame/program_context.h"
#include "platform/text.h"

namespace restamp {

// Handles one upper-cased file name and shows the outcome as one message.
// The record is found by key 2 at the lowest area; the file in the record's
// own directory or else in its area's directory. The record is left
// untouched whenever its file cannot be measured or its size does not fit
// the record's 32-bit size field. The lock is released on every path before
// the message is shown, so the message pause never holds other nodes out.
void RefreshFileRecord(std::string_view name, const common::ProgramContext& context);

// The outcome messages.
platform::Text255 NotInDatabaseMessage(std::string_view name);
platform::Text255 NotFoundMessage(std::string_view name);
inline constexpr std::string_view kNoCategoryMessage = "Unable to Find File Category!";
platform::Text255 CannotMeasureMessage(std::string_view name);
platform::Text255 TooLargeMessage(std::string_view name);
platform::Text255 NewSizeMessage(std::string_view name, int32_t size);
platform::Text255 UpdateFailedMessage(std::string_view name);

}  // namespace restamp
