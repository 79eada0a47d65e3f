#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "glib_handles.h"
#include "host/restart_backoff.h"

namespace overlay {

/// Runs the monitor as a child process on the GLib main loop: starts it with
/// `--exclude-pid <this process>`, hands every line of its standard output to `onLine`, starts
/// it again with back-off when it ends, and on `stop()` ends it the way its protocol asks:
/// closing its standard input and waiting for it.
class MonitorHost {
  public:
    using LineHandler = std::function<void(std::string_view)>;
    using EndHandler = std::function<void()>;

    /// `onEnded` runs when a monitor that was running ends on its own (not on `stop()`).
    MonitorHost(std::string executable, LineHandler onLine, EndHandler onEnded);
    ~MonitorHost();
    MonitorHost(const MonitorHost&) = delete;
    MonitorHost& operator=(const MonitorHost&) = delete;

    /// Starts the monitor; false (with a line on standard error) when it cannot be started.
    bool start();
    /// Closes the monitor's standard input and waits for it to end (up to `grace`, then it is
    /// terminated). No restart follows.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(5000));

    pid_t childPid() const { return pid_; }

  private:
    static gboolean onOutput(gint fd, GIOCondition condition, gpointer self);
    static void onChildExit(GPid pid, gint status, gpointer self);
    static gboolean onRestartDue(gpointer self);

    void readOutput(bool hangUp);
    void closePipes();
    void scheduleRestart(const std::string& reason, double secondsRun);

    std::string executable_;
    LineHandler onLine_;
    EndHandler onEnded_;
    RestartBackoff backoff_;
    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
    std::chrono::steady_clock::time_point startedAt_;
    SourceId outputWatch_;
    SourceId childWatch_;
    SourceId restartTimer_;
    bool stopping_ = false;
};

}  // namespace overlay
