#include "platform/macos/cg_event_tap.h"

#include "platform/macos/mach_clock.h"
#include "platform/macos/run_loop_source.h"

namespace dtm::macos {
namespace {

bool isTapNotice(CGEventType type) {
    return type == kCGEventTapDisabledByTimeout || type == kCGEventTapDisabledByUserInput;
}

platform::Event eventValue(CGEventType type, CGEventRef event, EventTimestampClock& timestamps) {
    platform::Event value;
    value.type = static_cast<std::uint32_t>(type);
    if (event != nullptr) {
        value.keyCode = CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode);
        value.keyboardType = CGEventGetIntegerValueField(event, kCGKeyboardEventKeyboardType);
        value.flags = static_cast<std::uint64_t>(CGEventGetFlags(event));
        // A tap-disabled notice is no input event: its timestamp means nothing and must not be
        // what decides the unit.
        if (!isTapNotice(type)) {
            value.timestamp = timestamps.nanoseconds(
                static_cast<std::uint64_t>(CGEventGetTimestamp(event)), readStartupClock);
        }
    }
    return value;
}

/// The timestamp clock of a new tap. Event timestamps are documented as roughly nanoseconds since
/// start-up; where an absolute-time tick is not a nanosecond (Apple silicon) it is not settled
/// whether they count nanoseconds or ticks. An event created now carries the present moment in
/// the unit this system uses, and the two start-up clocks read next to it tell which. If it
/// carries no usable stamp, the tap's first event decides.
EventTimestampClock makeTimestampClock() {
    EventTimestampClock clock(machTimebase());
    const auto fresh = CFRef<CGEventRef>::adopt(CGEventCreate(nullptr));
    if (fresh) {
        const auto stamp = static_cast<std::uint64_t>(CGEventGetTimestamp(fresh.get()));
        clock.calibrate(stamp, readStartupClock());
    }
    return clock;
}

CGEventRef deliverEvent(CGEventTapProxy, CGEventType type, CGEventRef event, void* userInfo) {
    auto* target = static_cast<TapTarget*>(userInfo);
    if (target == nullptr || target->callback == nullptr) return event;
    // The callback may remove the tap (and with it this target): read what is needed first, and
    // keep the port alive until the platform's call returns.
    const platform::TapCallback callback = target->callback;
    void* const context = target->context;
    const auto keepAlive = CFRef<CFMachPortRef>::retain(target->port);
    const platform::Event value = eventValue(type, event, target->timestamps);
    try {
        callback(value.type, value, context);
    } catch (...) {
        // An exception must not unwind through the event system's frames.
    }
    // Listen-only: the event goes on unchanged.
    return event;
}

}  // namespace

CGEventTapHandle::~CGEventTapHandle() {
    if (CFRunLoopSourceRef source = cfRunLoopSource(source_)) CFRunLoopSourceInvalidate(source);
    if (port_) CFMachPortInvalidate(port_.get());
}

platform::RunLoopSource CGEventTapHandle::runLoopSource() {
    if (!source_) {
        source_ = makeRunLoopSource(CFRef<CFRunLoopSourceRef>::adopt(
            CFMachPortCreateRunLoopSource(kCFAllocatorDefault, port_.get(), 0)));
    }
    return source_;
}

platform::EventTap createSessionListenTap(std::uint64_t eventMask, platform::TapCallback callback,
                                          void* context) {
    auto target =
        std::make_unique<TapTarget>(TapTarget{callback, context, nullptr, makeTimestampClock()});
    auto port = CFRef<CFMachPortRef>::adopt(
        CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionListenOnly,
                         static_cast<CGEventMask>(eventMask), &deliverEvent, target.get()));
    if (!port) return {};
    target->port = port.get();
    return platform::EventTap(
        std::make_shared<CGEventTapHandle>(std::move(port), std::move(target)));
}

}  // namespace dtm::macos
