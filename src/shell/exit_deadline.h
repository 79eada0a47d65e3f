#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace dtm {

/// A promise that the process ends within a fixed time once it has been told to end, whatever
/// the main thread is stuck on (a display that stopped answering, a host that stopped reading
/// the output). `arm()` starts the countdown; if the object is still alive when it runs out, the
/// process exits at once with the given status, without the orderly shutdown. Destroying the
/// object (the process ending by itself) cancels it.
class ExitDeadline {
  public:
    ExitDeadline(double seconds, int status) : seconds_(seconds), status_(status) {}
    ~ExitDeadline();
    ExitDeadline(const ExitDeadline&) = delete;
    ExitDeadline& operator=(const ExitDeadline&) = delete;

    /// Starts the countdown; later calls change nothing. Safe from any thread.
    void arm();

  private:
    double seconds_;
    int status_;
    std::mutex mutex_;
    std::condition_variable cancelled_;
    bool armed_ = false;
    bool cancel_ = false;
    std::thread thread_;
};

}  // namespace dtm
