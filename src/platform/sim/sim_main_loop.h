#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/main_loop.h"

namespace dtm::sim {

/// A simulated run-loop source: a tap's or an observer's. It delivers only while on the loop.
class SimSourceBody final : public platform::RunLoopSourceBody {};

/// A repeating timer on virtual time.
class SimTimerBody final : public platform::TimerBody {
  public:
    SimTimerBody(std::uint64_t intervalNs, double intervalSeconds, std::uint64_t dueNs,
                 std::uint64_t sequence, std::function<void()> action)
        : intervalNs_(intervalNs),
          intervalSeconds_(intervalSeconds),
          dueNs_(dueNs),
          sequence_(sequence),
          action_(std::move(action)) {}

    double interval() const override { return intervalSeconds_; }
    void invalidate() override { valid_ = false; }
    bool isValid() const override { return valid_; }

    std::uint64_t intervalNs() const { return intervalNs_; }
    std::uint64_t dueNs() const { return dueNs_; }
    std::uint64_t sequence() const { return sequence_; }
    /// Runs the action and schedules the next tick one interval after this one.
    void fire();

  private:
    std::uint64_t intervalNs_;
    double intervalSeconds_;
    std::uint64_t dueNs_;
    std::uint64_t sequence_;
    std::function<void()> action_;
    bool valid_ = true;
};

/// A live timer as tests see it.
struct TimerInfo {
    double interval = 0;
    /// Virtual time of its next tick, in seconds.
    double nextFire = 0;
};

/// The main loop on virtual time.
///
/// Time moves only through `advance`, never by itself: `run()` serves posted work but fires no
/// timer. Posted work runs in submission order, by `run()` or by `runPending()`.
///
/// `stop()` ends the current `run()` right after the work item that called it; items still
/// queued stay queued. A `stop()` made while the loop is not running is remembered: the next
/// `run()` runs the work already queued and then returns.
class SimMainLoop : public platform::MainLoop {
  public:
    // platform::MainLoop
    void run() override;
    void stop() override;
    void post(std::function<void()> work) override;
    platform::Timer scheduleRepeatingTimer(double intervalSeconds,
                                           std::function<void()> action) override;
    void addSource(const platform::RunLoopSource& source) override;
    void removeSource(const platform::RunLoopSource& source) override;

    // Virtual time.
    /// Virtual time in seconds since the world started (0 at construction).
    double now() const;
    std::uint64_t nowNanoseconds() const { return nowNs_; }
    /// Moves virtual time forward by `seconds` (negative counts as 0). Each due timer fires in
    /// turn, in time order, at exactly its due time (the clock reads that time while the action
    /// runs); timers due at the same instant fire in creation order; timers made or invalidated
    /// by an action are honoured within the same advance. Then the clock is set to the end.
    void advance(double seconds);

    /// The valid timers, in creation order.
    std::vector<TimerInfo> timers() const;
    std::size_t timerCount() const;
    /// When the next valid timer fires, in seconds of virtual time.
    std::optional<double> nextTimerFire() const;

    // Posted work.
    /// Runs queued work now, on the calling thread, until the queue is empty (work posted by
    /// the work included). Returns how many items ran.
    std::size_t runPending();
    std::size_t pendingCount() const;
    bool isRunning() const;
    /// An action that `run()` performs on its own thread each time it finds the queue empty:
    /// lets a test script world events (advance time, inject keys, post the stop) for code that
    /// returns only from `run()`. While an idle action is set, `run()` calls it again and again
    /// instead of waiting; the script clears it (`setIdleAction({})`) when it is done. Empty by
    /// default.
    void setIdleAction(std::function<void()> action);

    // Sources.
    bool hasSource(const platform::RunLoopSource& source) const;
    bool hasSource(const platform::RunLoopSourceBody* source) const;
    std::size_t sourceCount() const { return sources_.size(); }

  private:
    std::optional<std::function<void()>> takeWork();

    std::uint64_t nowNs_ = 0;
    std::uint64_t timerSequence_ = 0;
    std::vector<std::shared_ptr<SimTimerBody>> timers_;
    std::vector<platform::RunLoopSource> sources_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    bool running_ = false;
    bool stopRequested_ = false;
    std::function<void()> idleAction_;
};

}  // namespace dtm::sim
