/*
 * Answers the console, area and file questions by forwarding them to the suite's shared functions.
 * LookupArea adds the home directory and the configured area count, so its caller passes just the
 * area number.
 */
#include "common/frame/area_record.h"
#include "common/frame/dos_path_helpers.h"
#include "common/frame/frame.h"
#include "common/frame/host_config.h"
#include "common/frame/startup.h"
#include "platform/console.h"
#include "restamp/restamp_services.h"

namespace restamp {

bool ConsoleRestampServices::CancelRequested() { return common::CancelRequested(); }

void ConsoleRestampServices::ShowMessage(std::string_view text) {
  platform::LineOutput(text, true);
  platform::CosmeticPause(400);
}

bool ConsoleRestampServices::FileExists(std::string_view path) { return common::FileExists(path); }

bool ConsoleRestampServices::LookupArea(uint16_t area, common::AreaRecord* record) {
  return common::LookupArea(env_, common::HomeDir().view(), common::TheHostConfig().FileAreaCount(),
                            area, record);
}

void ConsoleRestampServices::StopHost() { common::StopHost(); }

// The namespace is needed: a bare StandardInput() would find this member and call itself without
// end.
ResponseStream& ConsoleRestampServices::StandardInput() { return restamp::StandardInput(); }

}  // namespace restamp
