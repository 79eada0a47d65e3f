/*
 * Collects resume commands and the end of input under one mutex and replays them on the main loop
 * through two callbacks. Adding work or opening the backlog ends in the same attempt to post one
 * drain; that drain takes a batch, then posts its successor or applies the end. Both callbacks run
 * with the mutex released, so the reader can keep adding meanwhile.
 */
#include "shell/command_backlog.h"

#include <algorithm>

namespace dtm {

std::shared_ptr<CommandBacklog> CommandBacklog::create(platform::MainLoop& mainLoop,
                                                       std::function<void()> applyResume,
                                                       std::function<void()> applyEnd) {
    return std::make_shared<CommandBacklog>(mainLoop, std::move(applyResume), std::move(applyEnd));
}

CommandBacklog::CommandBacklog(platform::MainLoop& mainLoop, std::function<void()> applyResume,
                               std::function<void()> applyEnd)
    : mainLoop_(mainLoop), applyResume_(std::move(applyResume)), applyEnd_(std::move(applyEnd)) {}

void CommandBacklog::addResume() {
    std::lock_guard lock(mutex_);
    ++pendingResumes_;
    scheduleLocked();
}

void CommandBacklog::addEnd() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    scheduleLocked();
}

void CommandBacklog::open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    scheduleLocked();
}

void CommandBacklog::scheduleLocked() {
    if (!open_ || scheduled_) return;
    if (pendingResumes_ == 0 && (!ended_ || endApplied_)) return;
    scheduled_ = true;
    // The closure holds a shared reference, so the backlog stays alive until the posted drain has
    // run.
    mainLoop_.post([self = shared_from_this()] { self->drain(); });
}

void CommandBacklog::drain() {
    std::uint64_t batch = 0;
    {
        std::lock_guard lock(mutex_);
        // With 150 pending, three turns take 64, 64 and 22.
        batch = std::min(pendingResumes_, resumesPerTurn);
        pendingResumes_ -= batch;
    }
    for (std::uint64_t i = 0; i < batch; ++i)
        applyResume_();

    bool end = false;
    {
        std::lock_guard lock(mutex_);
        // The flag stays set while the callbacks run, so a resume added then posts nothing; the
        // check below has to find it.
        scheduled_ = false;
        if (pendingResumes_ == 0 && ended_ && !endApplied_) {
            endApplied_ = true;
            end = true;
        } else {
            scheduleLocked();
        }
    }
    if (end) applyEnd_();
}

}  // namespace dtm
