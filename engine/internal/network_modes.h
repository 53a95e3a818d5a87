// The lock services of the network modes, installed into the engine state
// by EngineStart:
//
//   mode  locks                                        station count
//   0     none: every lock and unlock succeeds         0
//   1     the network shell's record locks, here the   MaxStations
//         byte-range locks with mode 1's retry timing
//   2     byte-range locks, retried every `delay` ms   MaxStations
//         until `timeout` ms have been waited
#pragma once

#include <cstdint>

namespace engine {

// Installs the lock, unlock and network stop hooks and the station count of
// `mode`; false for an unknown mode.
bool InstallNetworkMode(uint8_t mode);

}  // namespace engine
