#pragma once

#include "platform/macos/portable/event_timestamp.h"

namespace dtm::macos {

/// The machine's absolute-time timebase (`mach_timebase_info`); 0/0 when it cannot be read.
Timebase machTimebase();

/// The start-up clock in both units, read back to back: `clock_gettime_nsec_np` with
/// `CLOCK_UPTIME_RAW` (nanoseconds) and `mach_absolute_time` (ticks). Both stand still while the
/// machine sleeps.
ClockReading readStartupClock();

}  // namespace dtm::macos
