#include "platform/linux/x_reply_watchdog.h"

#include <sys/socket.h>

namespace dtm::linux_backend {

XReplyWatchdog::~XReplyWatchdog() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        thread = std::move(thread_);
    }
    changed_.notify_all();
    if (thread.joinable()) thread.join();
}

void XReplyWatchdog::setSocket(int socket) {
    std::lock_guard lock(mutex_);
    socket_ = socket;
}

XReplyWatchdog::Watch XReplyWatchdog::watch() {
    std::lock_guard lock(mutex_);
    if (socket_ < 0 && depth_ == 0) return Watch();
    ++depth_;
    until_ = std::chrono::steady_clock::now() + deadline_;
    fired_ = false;
    // The thread starts with the first watch at the latest: a process that never waits for the
    // server (no display at all) runs none.
    startThread();
    // Only a thread asleep without a deadline needs waking. One asleep until an earlier
    // deadline finds the later one when it wakes, so watches in quick succession (a few per
    // key) cost no thread switch.
    if (sleepingUntimed_) changed_.notify_all();
    return Watch(this);
}

void XReplyWatchdog::start() {
    std::lock_guard lock(mutex_);
    startThread();
}

void XReplyWatchdog::startThread() {
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

void XReplyWatchdog::release() {
    // The thread is not woken: at its deadline it finds nothing held and sleeps untimed.
    std::lock_guard lock(mutex_);
    if (depth_ > 0) --depth_;
}

unsigned XReplyWatchdog::expiries() const {
    std::lock_guard lock(mutex_);
    return expiries_;
}

void XReplyWatchdog::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (depth_ == 0 || fired_) {
            sleepingUntimed_ = true;
            changed_.wait(lock);
            sleepingUntimed_ = false;
            continue;
        }
        // Deadlines only move later: a watch made meanwhile is seen at the old one.
        const auto until = until_;
        if (changed_.wait_until(lock, until) != std::cv_status::timeout) continue;
        if (stopping_ || depth_ == 0 || fired_ || until_ != until) continue;
        if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
        ++expiries_;
        // Once is enough: every later wait on this connection fails at once.
        fired_ = true;
    }
}

}  // namespace dtm::linux_backend
