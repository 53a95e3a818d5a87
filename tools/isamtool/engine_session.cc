#include <iostream>
#include <string>

#include "engine/engine.h"
#include "tools/isamtool/commands.h"

namespace isamtool {

bool StartEngine(uint8_t network_mode) {
  if (engine::EngineStart(network_mode, engine::kMinimumBuffersOnly, 0) != 0) return true;
  std::cerr << "isamtool: the engine did not start: " << ErrorText() << "\n";
  return false;
}

void StopEngine() { engine::EngineStop(); }

std::string ErrorText() { return "error " + std::to_string(engine::EngineError()); }

}  // namespace isamtool
