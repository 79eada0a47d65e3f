/*
 * Runs a countdown on its own thread and ends the process unless destruction cancels it first; the
 * mutex guards both flags and the thread handle.
 */
#include "shell/exit_deadline.h"

#include <unistd.h>

#include <chrono>

namespace dtm {

void ExitDeadline::arm() {
    std::lock_guard lock(mutex_);
    if (armed_ || cancel_) return;
    armed_ = true;
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        const auto limit = std::chrono::duration<double>(seconds_);
        // The predicate also catches a cancel made before the wait began.
        if (cancelled_.wait_for(lock, limit, [this] { return cancel_; })) return;
        // Nothing is flushed: every output is written unbuffered.
        ::_exit(status_);
    });
}

ExitDeadline::~ExitDeadline() {
    std::thread countdown;
    {
        std::lock_guard lock(mutex_);
        cancel_ = true;
        // Joining happens outside the lock, which the countdown needs to wake up.
        countdown = std::move(thread_);
    }
    cancelled_.notify_all();
    if (countdown.joinable()) countdown.join();
}

}  // namespace dtm
