#pragma once

#include <ApplicationServices/ApplicationServices.h>

#include <cstdint>
#include <memory>

#include "platform/events.h"
#include "platform/macos/cf_ref.h"
#include "platform/macos/portable/event_timestamp.h"

namespace dtm::macos {

/// What the tap callback needs to reach the core.
struct TapTarget {
    platform::TapCallback callback = nullptr;
    void* context = nullptr;
    /// The tap's port, kept alive while a delivery is under way.
    CFMachPortRef port = nullptr;
    /// Turns the events' timestamps into nanoseconds since start-up.
    EventTimestampClock timestamps{Timebase{}};
};

/// A listen-only event tap behind the seam's `EventTap` handle. It owns the target whose address
/// the platform hands back to the callback, so when it goes the tap's source and port are
/// invalidated first: no callback can reach a target that no longer exists.
class CGEventTapHandle final : public platform::EventTapBody {
  public:
    CGEventTapHandle(CFRef<CFMachPortRef> port, std::unique_ptr<TapTarget> target)
        : target_(std::move(target)), port_(std::move(port)) {}
    ~CGEventTapHandle() override;

    CFMachPortRef port() const noexcept { return port_.get(); }
    /// The tap's run-loop source, made on first use; the same source every time.
    platform::RunLoopSource runLoopSource();

  private:
    std::unique_ptr<TapTarget> target_;
    CFRef<CFMachPortRef> port_;
    platform::RunLoopSource source_;
};

/// A listen-only tap at the session level, inserted at the head, for the event types whose bits
/// are set in `eventMask`; empty when the platform returns no tap.
///
/// A missing permission does not reliably show here: the platform clears the bits of the event
/// types the process may not watch and returns no tap only when no bit is left. Without
/// input-monitoring access the key bits go but the pointer bits stay, so the tap exists and
/// silently receives no key events. Callers therefore create a tap only after
/// `CGPreflightListenEventAccess` has answered yes.
platform::EventTap createSessionListenTap(std::uint64_t eventMask, platform::TapCallback callback,
                                          void* context);

}  // namespace dtm::macos
