/*
 * Runs posted work from a queue and fires timers on a simulated clock, and neither drives the
 * other: `run` and `runPending` empty the queue, while `advance` moves the clock and fires the
 * timers. The queue, the stop flag and the idle action are guarded by `mutex_`, which is released
 * while work runs so that the work may call back into the loop. The clock, timers and sources are
 * used without that lock, so they have to stay on one thread.
 */
#include "platform/sim/sim_main_loop.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace dtm::sim {
namespace {

constexpr double nanosecondsPerSecond = 1e9;
// The shortest interval a timer runs at, as the platform clamps non-positive intervals.
constexpr std::uint64_t minimumIntervalNs = 100'000;

std::uint64_t toNanoseconds(double seconds) {
    // Written as a negation so that NaN also becomes 0.
    if (!(seconds > 0)) return 0;
    const double ns = std::round(seconds * nanosecondsPerSecond);
    // The limit lies just under 2^64, beyond which the cast would be undefined; infinity ends up
    // here too.
    if (ns >= 1.8e19) return UINT64_MAX / 2;
    return static_cast<std::uint64_t>(ns);
}

}  // namespace

void SimTimerBody::fire() {
    // Counting from the last due time, not from the clock, keeps a 0.5 s timer at 0.5, 1.0 and
    // 1.5. Doing it first lets the action see the next due time.
    dueNs_ += intervalNs_;
    action_();
}

void SimMainLoop::run() {
    std::unique_lock lock(mutex_);
    running_ = true;
    // A stop requested before this run lets it finish the queued work and return.
    const bool stopWhenIdle = std::exchange(stopRequested_, false);
    while (true) {
        if (!work_.empty()) {
            auto work = std::move(work_.front());
            work_.pop_front();
            lock.unlock();
            work();
            lock.lock();
            // A stop made during the run ends it after the current piece of work; the rest stays
            // queued for the next run.
            if (stopRequested_) break;
            continue;
        }
        if (stopRequested_ || stopWhenIdle) break;
        if (idleAction_) {
            // Copied because the action may be replaced while it runs. It repeats without waiting
            // as long as the queue is empty, so it has to post work, stop the loop or clear itself
            // eventually.
            auto action = idleAction_;
            lock.unlock();
            action();
            lock.lock();
            continue;
        }
        wake_.wait(lock, [this] { return !work_.empty() || stopRequested_; });
    }
    stopRequested_ = false;
    running_ = false;
}

void SimMainLoop::stop() {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
    wake_.notify_all();
}

void SimMainLoop::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
    wake_.notify_all();
}

std::optional<std::function<void()>> SimMainLoop::takeWork() {
    std::lock_guard lock(mutex_);
    if (work_.empty()) return std::nullopt;
    auto work = std::move(work_.front());
    work_.pop_front();
    return work;
}

std::size_t SimMainLoop::runPending() {
    std::size_t count = 0;
    // Work posted by the work being run is also run and counted before this returns.
    while (auto work = takeWork()) {
        (*work)();
        ++count;
    }
    return count;
}

std::size_t SimMainLoop::pendingCount() const {
    std::lock_guard lock(mutex_);
    return work_.size();
}

bool SimMainLoop::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void SimMainLoop::setIdleAction(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    idleAction_ = std::move(action);
}

platform::Timer SimMainLoop::scheduleRepeatingTimer(double intervalSeconds,
                                                    std::function<void()> action) {
    // With an interval of 0 the due time would stand still and `advance` would never end.
    const std::uint64_t intervalNs = std::max(toNanoseconds(intervalSeconds), minimumIntervalNs);
    auto timer = std::make_shared<SimTimerBody>(intervalNs, intervalSeconds, nowNs_ + intervalNs,
                                                timerSequence_++, std::move(action));
    timers_.push_back(timer);
    return platform::Timer(timer);
}

double SimMainLoop::now() const {
    return static_cast<double>(nowNs_) / nanosecondsPerSecond;
}

void SimMainLoop::advance(double seconds) {
    const std::uint64_t endNs = nowNs_ + toNanoseconds(seconds);
    while (true) {
        std::erase_if(timers_, [](const auto& timer) { return !timer->isValid(); });
        std::shared_ptr<SimTimerBody> next;
        for (const auto& timer : timers_) {
            if (timer->dueNs() > endNs) continue;
            // The earliest due time wins, then the lower sequence number. Timers of 0.2 s and 0.3
            // s, created in that order at 0, fire under `advance(0.6)` at 0.2, 0.3, 0.4 and both
            // at 0.6, the 0.2 s timer first.
            if (!next || timer->dueNs() < next->dueNs() ||
                (timer->dueNs() == next->dueNs() && timer->sequence() < next->sequence())) {
                next = timer;
            }
        }
        if (!next) break;
        // The action sees its own due time as the current time, and timers it schedules count from
        // there.
        nowNs_ = std::max(nowNs_, next->dueNs());
        next->fire();
    }
    nowNs_ = endNs;
}

std::vector<TimerInfo> SimMainLoop::timers() const {
    std::vector<TimerInfo> result;
    for (const auto& timer : timers_) {
        // Invalidated timers stay in the list until `advance` drops them.
        if (!timer->isValid()) continue;
        result.push_back(
            {timer->interval(), static_cast<double>(timer->dueNs()) / nanosecondsPerSecond});
    }
    return result;
}

std::size_t SimMainLoop::timerCount() const {
    return static_cast<std::size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return t->isValid(); }));
}

std::optional<double> SimMainLoop::nextTimerFire() const {
    std::optional<std::uint64_t> next;
    for (const auto& timer : timers_) {
        if (timer->isValid() && (!next || timer->dueNs() < *next)) next = timer->dueNs();
    }
    if (!next) return std::nullopt;
    return static_cast<double>(*next) / nanosecondsPerSecond;
}

void SimMainLoop::addSource(const platform::RunLoopSource& source) {
    // A source is held at most once, however often it is added.
    if (!source || hasSource(source)) return;
    sources_.push_back(source);
}

void SimMainLoop::removeSource(const platform::RunLoopSource& source) {
    std::erase_if(sources_, [&](const auto& s) { return s.sameReference(source); });
}

bool SimMainLoop::hasSource(const platform::RunLoopSource& source) const {
    return hasSource(source.get());
}

bool SimMainLoop::hasSource(const platform::RunLoopSourceBody* source) const {
    if (source == nullptr) return false;
    return std::any_of(sources_.begin(), sources_.end(),
                       [&](const auto& s) { return s.get() == source; });
}

}  // namespace dtm::sim
