#include "platform/macos/darwin_system.h"

#include <CoreFoundation/CoreFoundation.h>
#include <unistd.h>

namespace dtm::macos {

double DarwinSystemServices::wallClockSeconds() {
    return CFAbsoluteTimeGetCurrent() + kCFAbsoluteTimeIntervalSince1970;
}

platform::ProcessID DarwinSystemServices::currentProcessID() {
    return static_cast<platform::ProcessID>(getpid());
}

}  // namespace dtm::macos
