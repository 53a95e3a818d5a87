// What stands in for DOS on Linux: files with DOS error codes and byte-range
// locks, DOS paths with drive mapping, the environment and the clock (env.h),
// the base of every Env that wraps another and forwards what it leaves alone
// (env_wrapper.h),
// length-prefixed texts (text.h) and little-endian byte helpers (bytes.h);
// stop signals and lost output (stop_signals.h); standard input read as it
// comes (standard_input.h);
// the text console (console.h) with its screen model, keys and terminal.
#pragma once

#include "platform/bytes.h"
#include "platform/env.h"
#include "platform/env_wrapper.h"
#include "platform/standard_input.h"
#include "platform/stop_signals.h"
#include "platform/text.h"

// The text console.
#include "platform/console.h"
#include "platform/console_cp437.h"
#include "platform/console_device.h"
#include "platform/console_keys.h"
#include "platform/console_line_mode.h"
#include "platform/console_screen.h"
#include "platform/terminal.h"
