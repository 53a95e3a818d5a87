/*
 * Wraps starting and stopping the engine, opening a table and wording its errors for the
 * subcommands. A successful OpenForReading leaves the engine running, so the caller must end with
 * CloseAndStop; after a null answer there is nothing to close.
 */
#include <iostream>
#include <string>

#include "common/host/page_buffers.h"
#include "engine/engine.h"
#include "engine/error_meaning.h"
#include "platform/dos_path.h"
#include "tools/isamtool/commands.h"

namespace isamtool {

bool StartEngine(uint8_t network_mode) {
  // EngineStart answers 0 on failure.
  if (engine::EngineStart(network_mode, common::kProgramPageBuffers, 0) != 0) return true;
  std::cerr << "isamtool: the engine did not start: " << ErrorText() << "\n";
  return false;
}

void StopEngine() { engine::EngineStop(); }

std::string ErrorText() { return engine::ErrorWithMeaning(engine::EngineError()); }

void SayDamageSite(std::ostream& errors, std::string_view prefix) {
  const engine::DamageSite site = engine::LastDamageSite();
  if (site == engine::DamageSite::kNone) return;
  errors << prefix << "the engine's check that refused it: " << engine::DamageSiteText(site)
         << "\n";
}

std::string DosErrorText(uint16_t dos_error, const std::string& path, bool writable) {
  return "DOS error " + std::to_string(dos_error) + ": " +
         platform::ExplainOpenFailure(path, writable);
}

engine::IsamTable* OpenForReading(const std::string& name, std::ostream& errors,
                                  std::string_view prefix) {
  if (!StartEngine()) return nullptr;
  engine::IsamTable* table = nullptr;
  engine::TableOpen(&table, name, /*read_only=*/true, false, false, false);
  if (engine::EngineOk()) return table;
  errors << prefix << "cannot open " << name << ": " << ErrorText() << "\n";
  // Both the error text and the damage site are read from the engine's current state, so they are
  // printed before the engine is stopped.
  SayDamageSite(errors, prefix);
  StopEngine();
  return nullptr;
}

void CloseAndStop(engine::IsamTable** table) {
  // The table is closed while the engine still runs.
  engine::TableClose(table);
  StopEngine();
}

}  // namespace isamtool
