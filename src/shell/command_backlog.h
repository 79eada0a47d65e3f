#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/main_loop.h"

namespace dtm {

/// The commands the control reader has read and the main loop has not applied yet: a count of
/// pending "resume" lines and whether the input has ended. However fast the host writes, and
/// however long the main thread is busy elsewhere, it takes constant memory, and at most one work
/// item for it waits on the main loop at any time.
///
/// The main loop applies every resume on its own, in the order read, and the end of input only
/// after the last of them. A turn applies a bounded number of resumes and then yields to the rest
/// of the loop (keys, timers), so a flood of commands never starves monitoring.
class CommandBacklog : public std::enable_shared_from_this<CommandBacklog> {
  public:
    /// How many resumes one turn of the main loop applies at most.
    static constexpr std::uint64_t resumesPerTurn = 64;

    /// `applyResume` runs on the main loop once per "resume" line; `applyEnd` once, after the
    /// last resume, when the input has ended.
    static std::shared_ptr<CommandBacklog> create(platform::MainLoop& mainLoop,
                                                  std::function<void()> applyResume,
                                                  std::function<void()> applyEnd);

    /// Reader thread: one more "resume" line.
    void addResume();
    /// Reader thread: the input has ended; nothing is added after this.
    void addEnd();
    /// Main thread: work is handed to the main loop from now on (what arrived before waits).
    void open();

    CommandBacklog(platform::MainLoop& mainLoop, std::function<void()> applyResume,
                   std::function<void()> applyEnd);

  private:
    void scheduleLocked();
    void drain();

    platform::MainLoop& mainLoop_;
    std::function<void()> applyResume_;
    std::function<void()> applyEnd_;

    std::mutex mutex_;
    std::uint64_t pendingResumes_ = 0;
    bool ended_ = false;
    bool endApplied_ = false;
    bool open_ = false;
    bool scheduled_ = false;
};

}  // namespace dtm
