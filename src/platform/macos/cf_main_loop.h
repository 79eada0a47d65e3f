#pragma once

#include "platform/main_loop.h"

namespace dtm::macos {

/// The main thread's CF run loop, with the main dispatch queue for posted work. Timers and sources
/// are added in the common modes, so they fire whatever mode the loop runs in.
class CFMainLoop final : public platform::MainLoop {
  public:
    /// Runs the main run loop until `stop()`. A stop that comes while the loop is not running
    /// makes the next `run()` return at once.
    void run() override;
    void stop() override;
    void post(std::function<void()> work) override;
    platform::Timer scheduleRepeatingTimer(double intervalSeconds,
                                           std::function<void()> action) override;
    void addSource(const platform::RunLoopSource& source) override;
    void removeSource(const platform::RunLoopSource& source) override;

  private:
    bool stopRequested_ = false;
};

}  // namespace dtm::macos
