#include "platform/macos/cg_event_tap.h"

#include "platform/macos/run_loop_source.h"

namespace dtm::macos {
namespace {

platform::Event eventValue(CGEventType type, CGEventRef event) {
    platform::Event value;
    value.type = static_cast<std::uint32_t>(type);
    if (event != nullptr) {
        value.keyCode = CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode);
        value.keyboardType = CGEventGetIntegerValueField(event, kCGKeyboardEventKeyboardType);
        value.flags = static_cast<std::uint64_t>(CGEventGetFlags(event));
        value.timestamp = static_cast<std::uint64_t>(CGEventGetTimestamp(event));
    }
    return value;
}

CGEventRef deliverEvent(CGEventTapProxy, CGEventType type, CGEventRef event, void* userInfo) {
    const auto* target = static_cast<const TapTarget*>(userInfo);
    if (target == nullptr || target->callback == nullptr) return event;
    // The callback may remove the tap (and with it this target): read what is needed first, and
    // keep the port alive until the platform's call returns.
    const platform::TapCallback callback = target->callback;
    void* const context = target->context;
    const auto keepAlive = CFRef<CFMachPortRef>::retain(target->port);
    const platform::Event value = eventValue(type, event);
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
    auto target = std::make_unique<TapTarget>(TapTarget{callback, context, nullptr});
    auto port = CFRef<CFMachPortRef>::adopt(
        CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionListenOnly,
                         static_cast<CGEventMask>(eventMask), &deliverEvent, target.get()));
    if (!port) return {};
    target->port = port.get();
    return platform::EventTap(
        std::make_shared<CGEventTapHandle>(std::move(port), std::move(target)));
}

}  // namespace dtm::macos
