/*
 * Carries a program's screen, area and database requests to the platform console, the area file
 * and the current file database. Locking, seeking and updating go straight to CurrentFileDatabase
 * and not through walk_, so the database must be open before they are called. The seek and the
 * update take their result from the engine's status, read directly after the call.
 */
#include "common/frame/console_services.h"

#include "common/frame/frame.h"
#include "common/frame/host_config.h"
#include "common/frame/host_wiring.h"
#include "common/frame/startup.h"
#include "common/host/file_database.h"
#include "engine/status.h"
#include "platform/console.h"

namespace common {

ConsoleServices::ConsoleServices(platform::Env& env) : env_(env), walk_(SettingsFromHostConfig) {}

ProgramContext ConsoleServices::Context(uint8_t saved_attribute) {
  return {env_, TheHostConfig(), *this, saved_attribute};
}

void ConsoleServices::PutText(std::string_view text, int row, int column, uint8_t attribute) {
  platform::PutText(text, row, column, attribute);
}

uint8_t ConsoleServices::ColorOrMono(uint8_t color, uint8_t mono) {
  return platform::ColorOrMono(color, mono);
}

bool ConsoleServices::Shown() { return !platform::CurrentConsole().line_mode(); }

void ConsoleServices::LineOutput(std::string_view line) { platform::LineOutput(line, true); }

void ConsoleServices::PaintAttribute(int count, int row, int column, uint8_t attribute) {
  platform::PaintAttribute(count, row, column, attribute);
}

void ConsoleServices::ShowMessage(std::string_view text) {
  platform::LineOutput(text, true);
  platform::CosmeticPause(400);
}

// The qualifier reaches the free function; without it the member would call itself without end.
bool ConsoleServices::CancelRequested() { return common::CancelRequested(); }

bool ConsoleServices::LookupArea(uint16_t area, AreaRecord* record) {
  return common::LookupArea(env_, HomeDir().view(), TheHostConfig().FileAreaCount(), area, record);
}

void ConsoleServices::Lock() { CurrentFileDatabase()->Lock(); }

void ConsoleServices::Unlock() { CurrentFileDatabase()->Unlock(); }

bool ConsoleServices::SeekKey2(const FileKey& key, uint32_t* reference) {
  // The caller's key is const and SeekEntry takes a pointer to a key it can change, so it works on
  // a copy.
  KeyText found = key;
  int32_t at = 0;
  CurrentFileDatabase()->SeekEntry(2, &at, &found);
  *reference = static_cast<uint32_t>(at);
  // The reference is already written here even when the seek failed, so a caller must test the
  // result before using it.
  return engine::EngineOk();
}

bool ConsoleServices::UpdateByPrimaryKey(const FileRecord& old_record,
                                         const FileRecord& new_record) {
  FileRecord stored = old_record;  // re-read into this copy by key 1
  CurrentFileDatabase()->UpdateByPrimaryKey(stored.data(), new_record.data());
  return engine::EngineOk();
}

void ConsoleServices::StopHost() { common::StopHost(); }

}  // namespace common
