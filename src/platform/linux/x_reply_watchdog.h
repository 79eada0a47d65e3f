#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace dtm::linux_backend {

/// A deadline on waiting for the X server. Xlib waits for a reply as long as it takes; a server
/// that is stopped, or a socket that accepts requests and never answers, would hold the main
/// thread forever. While a watch is held, the server must answer within the deadline (each new
/// watch, nested ones too, starts the time afresh); when it does not, a thread of the watchdog
/// shuts the connection's socket down, which makes the waiting call fail at once and the
/// connection count as lost.
///
/// The watchdog works on a descriptor of its own for the socket (a duplicate), so that shutting
/// it down can never hit an unrelated descriptor that reused the connection's number.
class XReplyWatchdog {
  public:
    explicit XReplyWatchdog(std::chrono::milliseconds deadline) : deadline_(deadline) {}
    ~XReplyWatchdog();
    XReplyWatchdog(const XReplyWatchdog&) = delete;
    XReplyWatchdog& operator=(const XReplyWatchdog&) = delete;

    /// Held around calls that wait for the server. Does nothing when made without a socket.
    class Watch {
      public:
        Watch() = default;
        Watch(Watch&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
        Watch& operator=(Watch&&) = delete;
        ~Watch() {
            if (owner_) owner_->release();
        }

      private:
        friend class XReplyWatchdog;
        explicit Watch(XReplyWatchdog* owner) : owner_(owner) {}
        XReplyWatchdog* owner_ = nullptr;
    };

    /// Watches the connection whose socket `socket` duplicates (the watchdog does not own it).
    /// -1 when there is no connection.
    void setSocket(int socket);
    /// Starts (or restarts) the deadline until the returned watch ends.
    [[nodiscard]] Watch watch();
    /// Starts the watchdog's thread now rather than with the first watch.
    void start();

    /// How many times the deadline ran out.
    unsigned expiries() const;

  private:
    void release();
    /// Starts the thread unless it runs; the mutex is held.
    void startThread();
    void run();

    const std::chrono::milliseconds deadline_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int socket_ = -1;
    int depth_ = 0;
    std::chrono::steady_clock::time_point until_;
    unsigned expiries_ = 0;
    bool fired_ = false;
    bool stopping_ = false;
    /// The thread sleeps until woken, not until a deadline.
    bool sleepingUntimed_ = false;
    std::thread thread_;
};

}  // namespace dtm::linux_backend
