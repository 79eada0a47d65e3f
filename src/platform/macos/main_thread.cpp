#include "platform/macos/main_thread.h"

#include <CoreFoundation/CoreFoundation.h>
#include <dispatch/dispatch.h>

namespace dtm::macos {

bool isMainThread() noexcept {
    return CFRunLoopGetCurrent() == CFRunLoopGetMain();
}

void runOnMainThreadAndWait(void* context, void (*work)(void*)) {
    if (isMainThread()) {
        work(context);
    } else {
        dispatch_sync_f(dispatch_get_main_queue(), context, work);
    }
}

}  // namespace dtm::macos
