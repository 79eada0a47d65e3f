/*
 * Drives a backlog that takes resumes and an end, possibly from another thread, and applies them
 * on a simulated main loop. Each applied command becomes a letter in a string, so one comparison
 * checks both number and order. A test adds commands, lets the loop run its pending work and reads
 * the string.
 */
#include "shell/command_backlog.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/sim/sim_main_loop.h"

namespace dtm {
namespace {

/// A backlog on a simulated main loop that records what it applies, in order: "r" for each
/// resume, "E" for the end.
struct Recorder {
    // The loop must come before the backlog, whose initializer uses it. The callbacks capture
    // `this`, so a Recorder has to stay where it was created.
    sim::SimMainLoop loop;
    std::string applied;
    std::shared_ptr<CommandBacklog> backlog = CommandBacklog::create(
        loop, [this] { applied += 'r'; }, [this] { applied += 'E'; });
};

TEST(CommandBacklog, AFloodTakesOneWorkItemAndEveryResumeIsAppliedBeforeTheEnd) {
    Recorder r;
    r.backlog->open();
    constexpr int flood = 100000;
    std::thread reader([&] {
        for (int i = 0; i < flood; ++i)
            r.backlog->addResume();
        r.backlog->addEnd();
    });
    std::size_t mostQueued = 0;
    while (r.applied.empty() || r.applied.back() != 'E') {
        // Sampled before each drain, when a work item per resume would show up as a pile. The
        // string needs no lock, because only this thread runs the loop and so the callbacks.
        mostQueued = std::max(mostQueued, r.loop.pendingCount());
        r.loop.runPending();
    }
    reader.join();
    EXPECT_LE(mostQueued, 1u) << "one work item at most waits on the main loop";
    EXPECT_EQ(r.applied, std::string(flood, 'r') + "E");
}

TEST(CommandBacklog, ATurnAppliesABoundedBatchAndYieldsToTheLoop) {
    Recorder r;
    r.backlog->open();
    // Two full batches and five more, so three turns are needed.
    const auto pending = CommandBacklog::resumesPerTurn * 2 + 5;
    for (std::uint64_t i = 0; i < pending; ++i)
        r.backlog->addResume();
    r.backlog->addEnd();
    ASSERT_EQ(r.loop.pendingCount(), 1u);
    // Work posted by others meanwhile runs between the turns.
    r.loop.post([&] { r.applied += '|'; });
    r.loop.runPending();
    const std::string batch(CommandBacklog::resumesPerTurn, 'r');
    // The mark falls after the first batch because the second turn is queued behind it. A single
    // `runPending` also carries out the turns queued while it runs.
    EXPECT_EQ(r.applied, batch + "|" + batch + std::string(5, 'r') + "E");
}

TEST(CommandBacklog, NothingIsAppliedBeforeItOpens) {
    Recorder r;
    r.backlog->addResume();
    r.backlog->addResume();
    r.backlog->addEnd();
    // Until it opens, the backlog only counts and does not queue work on the loop.
    EXPECT_EQ(r.loop.pendingCount(), 0u);
    r.backlog->open();
    r.loop.runPending();
    EXPECT_EQ(r.applied, "rrE");

    Recorder ended;
    ended.backlog->addEnd();
    ended.backlog->open();
    ended.loop.runPending();
    EXPECT_EQ(ended.applied, "E") << "input ended before any line";
}

TEST(CommandBacklog, ResumesArrivingWhileIdleAreEachApplied) {
    Recorder r;
    r.backlog->open();
    for (int i = 0; i < 3; ++i) {
        r.backlog->addResume();
        r.loop.runPending();
    }
    r.backlog->addEnd();
    r.loop.runPending();
    // A second drain would expose an end that is applied twice.
    r.loop.runPending();
    EXPECT_EQ(r.applied, "rrrE");
}

}  // namespace
}  // namespace dtm
