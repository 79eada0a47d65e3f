#pragma once

#include <functional>

#include "platform/handle.h"

namespace dtm::platform {

/// A repeating timer on the main loop.
class TimerBody : public HandleBody {
  public:
    /// The interval in seconds the timer was created with.
    virtual double interval() const = 0;
    /// Stops the timer for good; its action never runs again.
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};
using Timer = Handle<TimerBody>;

/// The main thread's loop. Sources, timers and posted work all run on it, one at a time.
class MainLoop {
  public:
    virtual ~MainLoop() = default;

    /// Runs until `stop()` is called.
    virtual void run() = 0;
    /// Makes `run()` return. Main thread only; other threads post a work item that calls it.
    virtual void stop() = 0;
    /// Queues work to run on the main loop, in submission order. Safe from any thread; the
    /// only call another thread may make.
    virtual void post(std::function<void()> work) = 0;

    /// Creates a repeating timer whose first tick comes one interval from now and adds it to the
    /// loop (in every mode the loop runs in).
    virtual Timer scheduleRepeatingTimer(double intervalSeconds, std::function<void()> action) = 0;

    /// Adds a source: its callbacks are delivered on the main loop from then on.
    virtual void addSource(const RunLoopSource& source) = 0;
    /// Removes a source: no more deliveries.
    virtual void removeSource(const RunLoopSource& source) = 0;
};

}  // namespace dtm::platform
