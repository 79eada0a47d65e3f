#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/main_loop.h"

namespace dtm::linux_backend {

/// A source of callbacks of this backend (the event tap, an accessibility observer): it delivers
/// only while it is added to the main loop.
class LoopSource : public platform::RunLoopSourceBody {
  public:
    bool isAttached() const noexcept { return attached_; }
    void setAttached(bool attached) noexcept { attached_ = attached; }

  private:
    bool attached_ = false;
};

/// The main loop: the default GLib main context of the main thread, which also serves the X
/// connection and the D-Bus connections. Timers run on the monotonic clock and keep their rhythm
/// (each tick is scheduled from the previous deadline, not from when the previous tick ran).
class GlibMainLoop final : public platform::MainLoop {
  public:
    GlibMainLoop();
    ~GlibMainLoop() override;
    GlibMainLoop(const GlibMainLoop&) = delete;
    GlibMainLoop& operator=(const GlibMainLoop&) = delete;

    void run() override;
    void stop() override;
    void post(std::function<void()> work) override;
    platform::Timer scheduleRepeatingTimer(double intervalSeconds,
                                           std::function<void()> action) override;
    void addSource(const platform::RunLoopSource& source) override;
    void removeSource(const platform::RunLoopSource& source) override;

    /// Runs `action` once after `seconds` unless `cancelOneShot` is called with the returned id
    /// first. Main thread only.
    guint scheduleOneShot(double seconds, std::function<void()> action);
    void cancelOneShot(guint id);

    GMainContext* context() const noexcept { return context_; }

    struct TimerState;

  private:
    static gboolean drainPosted(gpointer self);
    void forgetTimer(TimerState* state);

    GMainContext* context_;
    GMainLoop* loop_;

    std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;
    GSource* drainSource_ = nullptr;

    std::map<TimerState*, std::shared_ptr<TimerState>> timers_;
    std::map<guint, std::unique_ptr<std::function<void()>>> oneShots_;
};

}  // namespace dtm::linux_backend
