#pragma once

#include <algorithm>

namespace overlay {

/// How long to wait before starting the monitor again after it ended: short at first, doubling
/// while it keeps failing, back to short once a run lasted long enough to count as healthy.
class RestartBackoff {
  public:
    static constexpr double initialDelay = 0.5;
    static constexpr double maximumDelay = 30.0;
    static constexpr double healthyRun = 10.0;

    /// The delay before the next start, given how long the run that just ended lasted.
    double nextDelay(double secondsRun) {
        if (secondsRun >= healthyRun) delay_ = initialDelay;
        const double chosen = delay_;
        delay_ = std::min(delay_ * 2, maximumDelay);
        return chosen;
    }

  private:
    double delay_ = initialDelay;
};

}  // namespace overlay
