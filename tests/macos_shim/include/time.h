/* The system's <time.h> with the Darwin additions the macOS backend uses, written from the
 * clock_gettime manual page for a syntax-only compile on other systems. */
#pragma once

#include_next <time.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The clock that counts like absolute time (it stands still while the machine sleeps), in
 * nanoseconds. The value is a stand-in: the backend uses the name only. */
#define CLOCK_UPTIME_RAW ((clockid_t)8)
uint64_t clock_gettime_nsec_np(clockid_t clock_id);

#ifdef __cplusplus
}
#endif
