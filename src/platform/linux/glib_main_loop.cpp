/*
 * Turns posted work, repeating timers and one-shot delays into GLib sources on the default
 * context, so `run()` dispatches them one after another on the thread that calls it. Posted work
 * passes through a mutex-guarded queue that one drain source empties. Timers and one-shots live in
 * maps that have no lock, so they belong to the loop's thread. Those maps own the state behind the
 * raw pointers handed to GLib, so a source has to be destroyed, or be on its last dispatch, before
 * its entry is erased.
 */
#include "platform/linux/glib_main_loop.h"

#include <cmath>

namespace dtm::linux_backend {

/// One repeating timer. The loop keeps it alive until it is invalidated, whether or not anyone
/// still holds its handle, so a timer added to the loop keeps firing as long as it is valid.
struct GlibMainLoop::TimerState {
    GlibMainLoop* loop = nullptr;
    double interval = 0;
    gint64 intervalMicros = 1;
    gint64 deadline = 0;
    std::function<void()> action;
    GSource* source = nullptr;
    bool valid = true;

    // Destroying the source detaches it from the context, and the unref then gives up the
    // reference kept since `g_source_new`. Clearing the action releases what it captured, even
    // while handles still hold this state.
    void invalidate() {
        if (!valid) return;
        valid = false;
        if (source) {
            g_source_destroy(source);
            g_source_unref(source);
            source = nullptr;
        }
        action = nullptr;
    }
};

namespace {

class GlibTimer final : public platform::TimerBody {
  public:
    GlibTimer(std::shared_ptr<GlibMainLoop::TimerState> state, std::function<void()> onInvalidate)
        : state_(std::move(state)), onInvalidate_(std::move(onInvalidate)) {}

    double interval() const override { return state_->interval; }
    void invalidate() override {
        // A second call, or one made after the loop's destructor invalidated the state, ends here,
        // so `onInvalidate_` never reaches a loop that is gone.
        if (!state_->valid) return;
        state_->invalidate();
        if (onInvalidate_) onInvalidate_();
    }
    bool isValid() const override { return state_->valid; }

  private:
    std::shared_ptr<GlibMainLoop::TimerState> state_;
    std::function<void()> onInvalidate_;
};

gboolean dispatchTimer(GSource* source, GSourceFunc, gpointer data) {
    auto* state = static_cast<GlibMainLoop::TimerState*>(data);
    if (!state->valid) return G_SOURCE_REMOVE;
    // The next deadline follows the previous one; ticks that were missed (the loop was busy for
    // longer than an interval) are skipped rather than fired in a burst.
    const gint64 now = g_get_monotonic_time();
    // With an interval of 100, a deadline of 1000 and a clock at 1350, the deadline becomes 1100,
    // is 250 behind, and moves on by (250 / 100 + 1) * 100 to 1400. The result is always later
    // than `now` and stays on the original grid.
    state->deadline += state->intervalMicros;
    if (state->deadline <= now) {
        const gint64 behind = now - state->deadline;
        state->deadline += (behind / state->intervalMicros + 1) * state->intervalMicros;
    }
    g_source_set_ready_time(source, state->deadline);
    // The action may invalidate this timer, or drop the last handle; keep the state for the call.
    auto action = state->action;
    if (action) action();
    return G_SOURCE_CONTINUE;
}

// Without prepare and check functions, the ready time alone decides when a timer is dispatched.
GSourceFuncs timerFuncs = {nullptr, nullptr, dispatchTimer, nullptr, nullptr, nullptr};

gboolean runOneShot(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

}  // namespace

GlibMainLoop::GlibMainLoop()
    : context_(g_main_context_ref(g_main_context_default())),
      loop_(g_main_loop_new(context_, FALSE)) {}

GlibMainLoop::~GlibMainLoop() {
    {
        std::lock_guard lock(postedMutex_);
        if (drainSource_) {
            g_source_destroy(drainSource_);
            g_source_unref(drainSource_);
            drainSource_ = nullptr;
        }
        posted_.clear();
    }
    // The states are invalidated directly, not through their handles, because `forgetTimer` would
    // erase from the map during this walk.
    for (auto& [raw, state] : timers_)
        state->invalidate();
    timers_.clear();
    for (auto& [id, action] : oneShots_) {
        if (GSource* source = g_main_context_find_source_by_id(context_, id)) {
            g_source_destroy(source);
        }
    }
    oneShots_.clear();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void GlibMainLoop::run() {
    g_main_loop_run(loop_);
}

void GlibMainLoop::stop() {
    g_main_loop_quit(loop_);
}

void GlibMainLoop::post(std::function<void()> work) {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(work));
    // A drain that is already pending will pick up this item too, so at most one drain source
    // waits at a time.
    if (drainSource_) return;
    // Attaching a source to a context is thread-safe and wakes the context up.
    drainSource_ = g_idle_source_new();
    g_source_set_priority(drainSource_, G_PRIORITY_DEFAULT);
    g_source_set_callback(drainSource_, &GlibMainLoop::drainPosted, this, nullptr);
    g_source_attach(drainSource_, context_);
}

gboolean GlibMainLoop::drainPosted(gpointer self) {
    auto* loop = static_cast<GlibMainLoop*>(self);
    std::deque<std::function<void()>> work;
    {
        // The queue is taken under the lock but run without it, so an item may call `post` without
        // deadlocking. Work posted meanwhile gets a new drain source and runs in a later dispatch.
        std::lock_guard lock(loop->postedMutex_);
        work.swap(loop->posted_);
        g_source_unref(loop->drainSource_);
        loop->drainSource_ = nullptr;
    }
    for (auto& item : work) {
        if (item) item();
    }
    return G_SOURCE_REMOVE;
}

platform::Timer GlibMainLoop::scheduleRepeatingTimer(double intervalSeconds,
                                                     std::function<void()> action) {
    auto state = std::make_shared<TimerState>();
    state->loop = this;
    state->interval = intervalSeconds;
    const double micros = intervalSeconds * 1e6;
    // Zero, negative, non-finite and sub-microsecond intervals become 1 µs, which keeps the
    // division in `dispatchTimer` valid.
    state->intervalMicros =
        std::isfinite(micros) && micros >= 1 ? static_cast<gint64>(std::llround(micros)) : 1;
    state->deadline = g_get_monotonic_time() + state->intervalMicros;
    state->action = std::move(action);
    state->source = g_source_new(&timerFuncs, sizeof(GSource));
    // GLib gets a plain pointer and no destroy notifier; the entry in `timers_` keeps the state
    // alive until invalidation.
    g_source_set_callback(state->source, nullptr, state.get(), nullptr);
    g_source_set_ready_time(state->source, state->deadline);
    g_source_attach(state->source, context_);
    timers_.emplace(state.get(), state);
    TimerState* key = state.get();
    return platform::Timer(std::make_shared<GlibTimer>(state, [this, key] { forgetTimer(key); }));
}

void GlibMainLoop::forgetTimer(TimerState* state) {
    timers_.erase(state);
}

void GlibMainLoop::addSource(const platform::RunLoopSource& source) {
    // Only the flag changes here; nothing is attached to the GLib context.
    if (auto* own = source.as<LoopSource>()) own->setAttached(true);
}

void GlibMainLoop::removeSource(const platform::RunLoopSource& source) {
    if (auto* own = source.as<LoopSource>()) own->setAttached(false);
}

guint GlibMainLoop::scheduleOneShot(double seconds, std::function<void()> action) {
    auto holder = std::make_unique<std::function<void()>>();
    auto* raw = holder.get();
    GSource* source = g_timeout_source_new(static_cast<guint>(std::lround(seconds * 1000)));
    g_source_set_callback(source, runOneShot, raw, nullptr);
    const guint id = g_source_attach(source, context_);
    g_source_unref(source);
    *raw = [this, id, action = std::move(action)] {
        // Taking the holder out of the map keeps this closure alive while it runs, and a
        // `cancelOneShot` with its own id then finds nothing.
        auto keep = std::move(oneShots_[id]);
        oneShots_.erase(id);
        action();
    };
    oneShots_.emplace(id, std::move(holder));
    return id;
}

void GlibMainLoop::cancelOneShot(guint id) {
    auto found = oneShots_.find(id);
    if (found == oneShots_.end()) return;
    if (GSource* source = g_main_context_find_source_by_id(context_, id)) g_source_destroy(source);
    oneShots_.erase(found);
}

}  // namespace dtm::linux_backend
