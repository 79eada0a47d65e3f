#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <memory>

namespace dtm::linux_backend {

/// Opens connections to the X display on a helper thread, so that a server that accepts the
/// connection and never answers (a stopped server, a socket nobody serves) costs the caller a
/// bounded wait instead of the whole process.
///
/// At most one attempt runs at a time. A call waits for a fresh attempt up to its deadline; once
/// an attempt has outlived a deadline, later calls only look whether it has finished (they never
/// wait for it again), and a connection it makes late goes to the first call that looks.
class XDisplayOpener {
  public:
    XDisplayOpener() = default;
    /// An attempt still underway is left to finish on its own, and closes what it opens.
    ~XDisplayOpener();
    XDisplayOpener(const XDisplayOpener&) = delete;
    XDisplayOpener& operator=(const XDisplayOpener&) = delete;

    /// Starts an attempt unless one is underway, without waiting for it.
    void start();
    /// A new connection (the caller owns it), or null when none is ready in time. Waits for the
    /// attempt underway, if any, or starts one.
    Display* open(std::chrono::milliseconds deadline);

    struct Attempt;

  private:
    std::shared_ptr<Attempt> attempt_;
};

}  // namespace dtm::linux_backend
