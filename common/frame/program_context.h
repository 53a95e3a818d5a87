// What a program's run is handed by its main, once the start-up is done: the
// platform, the host configuration, the program's services and the screen
// attribute to put back at its end. Everything the run does after start-up
// goes through these: no code of a program below its main reaches for the
// installed Env or the file database itself (the layer check keeps it so).
// Every program has this main:
//
//   int main(int argc, char** argv) {
//     platform::OpenClosedStandardDescriptors();
//     uint8_t saved_attribute = common::StartProgram(wants_usage, kUsage, kFewestRows);
//     common::ConsoleServices services(*platform::CurrentEnv());
//     Result result = RunTheProgram(services.Context(saved_attribute));
//     ... common::StopHost(); common::EndRun(exit code);
//   }
//
// Tests hand the run a context of their own Env, a host configuration and
// a fake of the services (tests/support/fake_program.h).
#pragma once

#include <cstdint>

#include "common/frame/host_config.h"
#include "common/frame/program_services.h"
#include "platform/env.h"

namespace common {

struct ProgramContext {
  platform::Env& env;
  const HostConfig& config;
  ProgramServices& services;
  uint8_t saved_attribute = 0x07;
};

}  // namespace common
