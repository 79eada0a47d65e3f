#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <functional>
#include <memory>

#include "platform/macos/cf_ref.h"
#include "platform/main_loop.h"

namespace dtm::macos {

/// A repeating CF run-loop timer on the main run loop in the common modes, behind the seam's
/// `Timer` handle. The action lives in the handle: releasing the last handle invalidates the
/// timer, so it can never fire into an action that is gone.
class CFRepeatingTimer final : public platform::TimerBody {
  public:
    /// Schedules the timer: first tick one interval from now, then every interval.
    CFRepeatingTimer(double intervalSeconds, std::function<void()> action);
    ~CFRepeatingTimer() override;

    CFRepeatingTimer(const CFRepeatingTimer&) = delete;
    CFRepeatingTimer& operator=(const CFRepeatingTimer&) = delete;

    double interval() const override { return interval_; }
    void invalidate() override;
    bool isValid() const override;

  private:
    static void fire(CFRunLoopTimerRef timer, void* info);

    double interval_;
    std::shared_ptr<const std::function<void()>> action_;
    CFRef<CFRunLoopTimerRef> timer_;
};

}  // namespace dtm::macos
