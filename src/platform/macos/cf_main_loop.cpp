#include "platform/macos/cf_main_loop.h"

#include <CoreFoundation/CoreFoundation.h>
#include <dispatch/dispatch.h>

#include <memory>

#include "platform/macos/cf_ref.h"
#include "platform/macos/cf_repeating_timer.h"
#include "platform/macos/run_loop_source.h"

namespace dtm::macos {
namespace {

using WorkItem = std::function<void()>;

void runPostedWork(void* context) {
    const std::unique_ptr<WorkItem> work(static_cast<WorkItem*>(context));
    try {
        if (*work) (*work)();
    } catch (...) {
        // An exception must not unwind through the dispatch queue's frames.
    }
}

void neverFires(CFRunLoopTimerRef, void*) {}

/// A timer far in the future in the default mode: a run loop whose mode holds nothing returns
/// from `CFRunLoopRun` at once, and this keeps the main loop from ever being empty.
CFRef<CFRunLoopTimerRef> addKeepAliveTimer() {
    constexpr CFTimeInterval farFuture = 1.0e10;
    auto timer = CFRef<CFRunLoopTimerRef>::adopt(
        CFRunLoopTimerCreate(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + farFuture, 0, 0, 0,
                             &neverFires, nullptr));
    if (timer) CFRunLoopAddTimer(CFRunLoopGetMain(), timer.get(), kCFRunLoopDefaultMode);
    return timer;
}

}  // namespace

void CFMainLoop::run() {
    const CFRef<CFRunLoopTimerRef> keepAlive = addKeepAliveTimer();
    // Only our own stop ends the run; a stop of the loop by anyone else just resumes it.
    while (!stopRequested_)
        CFRunLoopRun();
    stopRequested_ = false;
    if (keepAlive) CFRunLoopTimerInvalidate(keepAlive.get());
}

void CFMainLoop::stop() {
    stopRequested_ = true;
    CFRunLoopStop(CFRunLoopGetMain());
}

void CFMainLoop::post(std::function<void()> work) {
    auto item = std::make_unique<WorkItem>(std::move(work));
    dispatch_async_f(dispatch_get_main_queue(), item.release(), &runPostedWork);
}

platform::Timer CFMainLoop::scheduleRepeatingTimer(double intervalSeconds,
                                                   std::function<void()> action) {
    return platform::Timer(std::make_shared<CFRepeatingTimer>(intervalSeconds, std::move(action)));
}

void CFMainLoop::addSource(const platform::RunLoopSource& source) {
    if (CFRunLoopSourceRef cfSource = cfRunLoopSource(source)) {
        CFRunLoopAddSource(CFRunLoopGetMain(), cfSource, kCFRunLoopCommonModes);
    }
}

void CFMainLoop::removeSource(const platform::RunLoopSource& source) {
    if (CFRunLoopSourceRef cfSource = cfRunLoopSource(source)) {
        CFRunLoopRemoveSource(CFRunLoopGetMain(), cfSource, kCFRunLoopCommonModes);
    }
}

}  // namespace dtm::macos
