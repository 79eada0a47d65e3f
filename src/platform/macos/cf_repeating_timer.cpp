#include "platform/macos/cf_repeating_timer.h"

namespace dtm::macos {

CFRepeatingTimer::CFRepeatingTimer(double intervalSeconds, std::function<void()> action)
    : interval_(intervalSeconds),
      action_(std::make_shared<const std::function<void()>>(std::move(action))) {
    CFRunLoopTimerContext context{};
    context.version = 0;
    context.info = this;
    timer_ = CFRef<CFRunLoopTimerRef>::adopt(
        CFRunLoopTimerCreate(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + intervalSeconds,
                             intervalSeconds, 0, 0, &CFRepeatingTimer::fire, &context));
    if (timer_) CFRunLoopAddTimer(CFRunLoopGetMain(), timer_.get(), kCFRunLoopCommonModes);
}

CFRepeatingTimer::~CFRepeatingTimer() {
    invalidate();
}

void CFRepeatingTimer::invalidate() {
    if (timer_) CFRunLoopTimerInvalidate(timer_.get());
}

bool CFRepeatingTimer::isValid() const {
    return timer_ && CFRunLoopTimerIsValid(timer_.get()) != 0;
}

void CFRepeatingTimer::fire(CFRunLoopTimerRef timer, void* info) {
    // The action may replace this timer and release its handle: hold the action and the timer for
    // the length of the call.
    const std::shared_ptr<const std::function<void()>> action =
        static_cast<const CFRepeatingTimer*>(info)->action_;
    const auto keepAlive = CFRef<CFRunLoopTimerRef>::retain(timer);
    try {
        if (*action) (*action)();
    } catch (...) {
        // An exception must not unwind through the run loop's frames.
    }
}

}  // namespace dtm::macos
