/*
 * Exercises the simulated main loop: repeating timers, posted work, running and stopping, and
 * event sources. Timers move on virtual time alone, so a test calls `advance` and compares what
 * fired and when. Posted work is carried out by `run` or `runPending`, and a post from a second
 * thread has to wake a waiting `run`. A stop request is kept until a run uses it up, which decides
 * whether `run` returns or goes on waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/sim_platform.h"

namespace dtm::sim {
namespace {

TEST(SimMainLoopTimers, FireInTimeOrderAtTheirIntervalAndExactDueTimes) {
    SimPlatform sim;
    std::vector<std::pair<std::string, double>> log;
    auto slow = sim.scheduleRepeatingTimer(1.0, [&] { log.emplace_back("slow", sim.now()); });
    auto fast = sim.scheduleRepeatingTimer(0.4, [&] { log.emplace_back("fast", sim.now()); });

    sim.advance(2.0);

    // Both timers are due at 2.0, and "slow" goes first because it was created first. That order
    // depends on the fifth 0.4 s tick being due at exactly 2.0, not a rounding error earlier.
    const std::vector<std::pair<std::string, double>> expected{
        {"fast", 0.4}, {"fast", 0.8}, {"slow", 1.0}, {"fast", 1.2},
        {"fast", 1.6}, {"slow", 2.0}, {"fast", 2.0}};
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].first, expected[i].first) << i;
        EXPECT_NEAR(log[i].second, expected[i].second, 1e-9) << i;
    }
    // The clock ends on the requested time, so wall clock time moves by the same two seconds.
    EXPECT_DOUBLE_EQ(sim.now(), 2.0);
    EXPECT_DOUBLE_EQ(slow->interval(), 1.0);
    EXPECT_DOUBLE_EQ(sim.wallClockSeconds(), SimSystem::wallClockEpoch + 2.0);
}

TEST(SimMainLoopTimers, ManyShortTicksDoNotDrift) {
    SimPlatform sim;
    int ticks = 0;
    auto timer = sim.scheduleRepeatingTimer(0.1, [&] { ++ticks; });
    // Adding 0.1 ten times in doubles gives 0.9999999999999999, and such errors grow with the
    // number of ticks. The checks here hold the due times to whole multiples of the interval.
    sim.advance(1.0);
    EXPECT_EQ(ticks, 10);  // the tenth tick is due at exactly 1.0 s
    sim.advance(0.05);
    EXPECT_EQ(ticks, 10);
    EXPECT_NEAR(*sim.nextTimerFire(), 1.1, 1e-12);
}

TEST(SimMainLoopTimers, TimerMadeOrInvalidatedByAnActionIsHonouredInTheSameAdvance) {
    SimPlatform sim;
    std::vector<std::string> log;
    platform::Timer replacement;
    platform::Timer first;
    // The action captures both handles by reference, since `first` is assigned only after
    // scheduling returns. That works because the action runs no earlier than `advance`.
    first = sim.scheduleRepeatingTimer(1.0, [&] {
        log.push_back("first@" + std::to_string(sim.now()));
        first->invalidate();
        replacement = sim.scheduleRepeatingTimer(
            0.1, [&] { log.push_back("replacement@" + std::to_string(sim.now())); });
    });

    sim.advance(1.25);

    // The replacement counts from the moment of the action that made it, 1.0, not from the end of
    // the advance. It is therefore due at 1.1 and 1.2, while 1.3 lies beyond 1.25 and stays
    // pending.
    EXPECT_EQ(log, (std::vector<std::string>{"first@1.000000", "replacement@1.100000",
                                             "replacement@1.200000"}));
    ASSERT_EQ(sim.timers().size(), 1u);
    EXPECT_DOUBLE_EQ(sim.timers()[0].interval, 0.1);
    EXPECT_NEAR(sim.timers()[0].nextFire, 1.3, 1e-12);
}

TEST(SimMainLoopTimers, SameInstantFiresInCreationOrderAndInvalidatedTimersStaySilent) {
    SimPlatform sim;
    std::string order;
    // Declared ahead of the timer that invalidates it, so that the first action can refer to it.
    platform::Timer b;
    auto a = sim.scheduleRepeatingTimer(0.5, [&] {
        order += "a";
        b->invalidate();  // due at the same instant, later in creation order: must not run
    });
    b = sim.scheduleRepeatingTimer(0.5, [&] { order += "b"; });
    auto c = sim.scheduleRepeatingTimer(0.5, [&] { order += "c"; });

    sim.advance(1.0);
    EXPECT_EQ(order, "acac");
    EXPECT_FALSE(b->isValid());
    a->invalidate();
    c->invalidate();
    EXPECT_EQ(sim.timerCount(), 0u);
    EXPECT_FALSE(sim.nextTimerFire());
}

TEST(SimMainLoopWork, PostFromAnotherThreadWakesRunAndStopEndsIt) {
    SimPlatform sim;
    std::vector<int> ran;
    // The pause makes it likely that `run` is already waiting when the first post arrives. The
    // result is the same if it is not, because the work simply queues.
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int i = 1; i <= 3; ++i)
            sim.post([&ran, i] { ran.push_back(i); });
        // The stop is posted rather than called, so it takes effect in queue order, after the
        // three numbers.
        sim.post([&] { sim.stop(); });
        sim.post([&] { ran.push_back(99); });  // queued behind the stop
    });

    sim.run();
    // `run` can return before the last post is made. Joining first guarantees that it is in the
    // queue when the pending count is read.
    poster.join();

    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(sim.isRunning());
    EXPECT_EQ(sim.pendingCount(), 1u);
    EXPECT_EQ(sim.runPending(), 1u);
    EXPECT_EQ(ran.back(), 99);
}

TEST(SimMainLoopWork, StopBeforeRunLetsTheNextRunFinishQueuedWorkAndReturn) {
    SimPlatform sim;
    int ran = 0;
    sim.post([&] { ++ran; });
    sim.post([&] { ++ran; });
    sim.stop();
    sim.run();
    EXPECT_EQ(ran, 2);

    // The request was used up: a later run waits for a new stop.
    std::atomic<bool> started = false;
    // Waits for the flag set from inside the second run, so the stop cannot arrive before that run
    // has begun and be taken for an early request.
    std::thread stopper([&] {
        while (!started)
            std::this_thread::yield();
        sim.post([&] { sim.stop(); });
    });
    sim.post([&] { started = true; });
    sim.run();
    stopper.join();
}

TEST(SimMainLoopWork, IdleActionScriptsTheWorldFromInsideRun) {
    SimPlatform sim;
    int ticks = 0;
    auto timer = sim.scheduleRepeatingTimer(1.0, [&] { ++ticks; });
    int idle = 0;
    // Called when the loop has nothing left to do. Each call advances one second and so fires one
    // tick; the third posts the stop, without which `run` would not return.
    sim.setIdleAction([&] {
        ++idle;
        sim.advance(1.0);  // timers fire on virtual time only, here on the loop's thread
        if (idle == 3) sim.post([&] { sim.stop(); });
    });
    sim.run();
    EXPECT_EQ(ticks, 3);
}

TEST(SimMainLoopSources, AddAndRemoveByReference) {
    SimPlatform sim;
    // Sources are compared by the body they share, not by handle. Adding the copy is therefore a
    // duplicate that leaves the count at one, and removing through the copy removes the original.
    platform::RunLoopSource source(std::make_shared<SimSourceBody>());
    platform::RunLoopSource copy = source;
    sim.addSource(source);
    sim.addSource(copy);
    EXPECT_EQ(sim.sourceCount(), 1u);
    EXPECT_TRUE(sim.hasSource(copy));
    sim.removeSource(copy);
    EXPECT_FALSE(sim.hasSource(source));
}

}  // namespace
}  // namespace dtm::sim
