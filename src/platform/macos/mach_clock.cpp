#include "platform/macos/mach_clock.h"

#include <mach/mach_time.h>
#include <time.h>

namespace dtm::macos {

Timebase machTimebase() {
    mach_timebase_info_data_t info{};
    if (mach_timebase_info(&info) != KERN_SUCCESS) return Timebase{0, 0};
    return Timebase{info.numer, info.denom};
}

ClockReading readStartupClock() {
    ClockReading reading;
    reading.uptimeNanoseconds = clock_gettime_nsec_np(CLOCK_UPTIME_RAW);
    reading.absoluteTicks = mach_absolute_time();
    return reading;
}

}  // namespace dtm::macos
