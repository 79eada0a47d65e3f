#include "host/monitor_host.h"

#include <glib-unix.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace overlay {

namespace {

void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Waits for a child that is no longer watched by the main loop, for up to `limit`; true when
// it has ended (or was reaped elsewhere already).
bool reapWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        const pid_t result = ::waitpid(pid, &status, WNOHANG);
        if (result == pid || (result < 0 && errno == ECHILD)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Runs in the child before it executes the monitor: a signal this process ignores would stay
// ignored there.
void restoreSignals(gpointer) {
    ::signal(SIGPIPE, SIG_DFL);
}

std::string describeStatus(int status) {
    if (WIFEXITED(status)) return "status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

}  // namespace

MonitorHost::MonitorHost(std::string executable, LineHandler onLine, EndHandler onEnded)
    : executable_(std::move(executable)),
      onLine_(std::move(onLine)),
      onEnded_(std::move(onEnded)) {}

MonitorHost::~MonitorHost() {
    stop();
}

bool MonitorHost::start() {
    const std::string ownPid = std::to_string(::getpid());
    std::vector<char*> argv{executable_.data(), const_cast<char*>("--exclude-pid"),
                            const_cast<char*>(ownPid.c_str()), nullptr};
    GError* rawError = nullptr;
    GPid pid = 0;
    // Standard error is shared: the monitor writes nothing there, and anything a broken install
    // writes (a loader error) then reaches the user. Every other descriptor is closed.
    const gboolean started = g_spawn_async_with_pipes(
        nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, &restoreSignals, nullptr, &pid,
        &input_, &output_, nullptr, &rawError);
    const ErrorPtr error(rawError);
    if (!started) {
        scheduleRestart(std::string("could not be started (") + error->message + ")", 0.0);
        return false;
    }
    pid_ = pid;
    startedAt_ = std::chrono::steady_clock::now();
    pending_.clear();
    g_unix_set_fd_nonblocking(output_, TRUE, nullptr);
    outputWatch_ = SourceId(g_unix_fd_add(output_, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                          &MonitorHost::onOutput, this));
    childWatch_ = SourceId(g_child_watch_add(pid_, &MonitorHost::onChildExit, this));
    return true;
}

void MonitorHost::stop(std::chrono::milliseconds grace) {
    stopping_ = true;
    restartTimer_.reset();
    if (pid_ <= 0) {
        closePipes();
        return;
    }
    // The main loop no longer reaps the child: this does, right here.
    childWatch_.reset();
    outputWatch_.reset();
    closeDescriptor(input_);  // the monitor's signal to shut down in order
    // Its last lines are not needed; a closed pipe cannot block its exit either.
    closeDescriptor(output_);
    if (!reapWithin(pid_, grace)) {
        ::kill(pid_, SIGTERM);
        if (!reapWithin(pid_, std::chrono::milliseconds(1000))) {
            ::kill(pid_, SIGKILL);
            reapWithin(pid_, std::chrono::milliseconds(5000));
        }
    }
    pid_ = 0;
}

gboolean MonitorHost::onOutput(gint, GIOCondition condition, gpointer self) {
    auto& host = *static_cast<MonitorHost*>(self);
    host.readOutput((condition & (G_IO_HUP | G_IO_ERR)) != 0);
    if (host.output_ < 0) {
        host.outputWatch_.forget();
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

void MonitorHost::readOutput(bool hangUp) {
    std::array<char, 16384> buffer{};
    while (true) {
        const ssize_t count = ::read(output_, buffer.data(), buffer.size());
        if (count > 0) {
            pending_.append(buffer.data(), static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !hangUp) break;
        // End of output (or an error): the child watch will see the process end.
        closeDescriptor(output_);
        break;
    }
    std::size_t start = 0;
    for (std::size_t end = pending_.find('\n'); end != std::string::npos;
         end = pending_.find('\n', start)) {
        onLine_(std::string_view(pending_).substr(start, end - start));
        start = end + 1;
    }
    pending_.erase(0, start);
}

void MonitorHost::onChildExit(GPid, gint status, gpointer self) {
    auto& host = *static_cast<MonitorHost*>(self);
    host.childWatch_.forget();
    g_spawn_close_pid(host.pid_);
    host.pid_ = 0;
    host.outputWatch_.reset();
    host.closePipes();
    const double ran =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - host.startedAt_).count();
    if (host.stopping_) return;
    host.scheduleRestart("ended with " + describeStatus(status), ran);
    host.onEnded_();
}

void MonitorHost::closePipes() {
    closeDescriptor(input_);
    closeDescriptor(output_);
}

void MonitorHost::scheduleRestart(const std::string& reason, double secondsRun) {
    const double delay = backoff_.nextDelay(secondsRun);
    std::fprintf(stderr, "DorvanTypingOverlay: the monitor %s; starting it again in %.1f s\n",
                 reason.c_str(), delay);
    restartTimer_ = SourceId(g_timeout_add(static_cast<guint>(std::lround(delay * 1000)),
                                           &MonitorHost::onRestartDue, this));
}

gboolean MonitorHost::onRestartDue(gpointer self) {
    auto& host = *static_cast<MonitorHost*>(self);
    host.restartTimer_.forget();
    if (!host.stopping_) host.start();
    return G_SOURCE_REMOVE;
}

}  // namespace overlay
