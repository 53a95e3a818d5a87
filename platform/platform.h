// What stands in for DOS on Linux: files with DOS error codes and byte-range
// locks, DOS paths with drive mapping, the environment and the clock (env.h),
// length-prefixed texts (text.h) and little-endian byte helpers (bytes.h).
#pragma once

#include "platform/bytes.h"
#include "platform/env.h"
#include "platform/text.h"
