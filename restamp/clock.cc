// The date and time of the running program, read through the suite's seam.
#include "platform/env.h"
#include "restamp/dates.h"

namespace restamp {

uint16_t TodayDayNumber() { return TodayDayNumber(*platform::CurrentEnv()); }

int32_t NowSeconds() { return NowSeconds(*platform::CurrentEnv()); }

}  // namespace restamp
