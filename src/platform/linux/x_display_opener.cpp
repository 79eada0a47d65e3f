#include "platform/linux/x_display_opener.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace dtm::linux_backend {

/// One connection attempt, shared by the opener and the helper thread that makes it.
struct XDisplayOpener::Attempt {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    /// It outlived a deadline: nobody waits for it any more.
    bool overdue = false;
    /// The opener is gone: the helper closes what it opened.
    bool abandoned = false;
    Display* display = nullptr;
};

XDisplayOpener::~XDisplayOpener() {
    if (!attempt_) return;
    Display* late = nullptr;
    {
        std::lock_guard lock(attempt_->mutex);
        attempt_->abandoned = true;
        late = attempt_->display;
        attempt_->display = nullptr;
    }
    if (late) XCloseDisplay(late);
}

void XDisplayOpener::start() {
    if (attempt_) return;
    attempt_ = std::make_shared<Attempt>();
    // Detached: a helper stuck on a mute server must not hold up the process's end.
    std::thread([attempt = attempt_] {
        Display* display = XOpenDisplay(nullptr);
        std::unique_lock lock(attempt->mutex);
        if (attempt->abandoned) {
            lock.unlock();
            if (display) XCloseDisplay(display);
            return;
        }
        attempt->display = display;
        attempt->done = true;
        attempt->finished.notify_all();
    }).detach();
}

Display* XDisplayOpener::open(std::chrono::milliseconds deadline) {
    start();
    std::unique_lock lock(attempt_->mutex);
    const auto wait = attempt_->overdue ? std::chrono::milliseconds(0) : deadline;
    if (!attempt_->finished.wait_for(lock, wait, [this] { return attempt_->done; })) {
        attempt_->overdue = true;
        return nullptr;
    }
    Display* display = attempt_->display;
    attempt_->display = nullptr;
    lock.unlock();
    attempt_.reset();
    return display;
}

}  // namespace dtm::linux_backend
