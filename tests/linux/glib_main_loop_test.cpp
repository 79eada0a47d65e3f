/*
 * Runs the loop on the test's own thread until a posted or scheduled callback stops it. The
 * callbacks write to locals of the test, which are checked once run() has returned. The source
 * test never runs the loop and looks only at whether the source is attached.
 */
#include "platform/linux/glib_main_loop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace dtm::linux_backend {
namespace {

TEST(GlibMainLoop, WorkPostedFromAnotherThreadRunsInOrderOnTheLoop) {
    GlibMainLoop loop;
    std::vector<int> order;
    const auto mainThread = std::this_thread::get_id();
    bool onMainThread = true;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            loop.post([&, i] {
                order.push_back(i);
                onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
            });
        }
        // Posted last, so with work run in order the loop stops only after all 100 numbers are in.
        loop.post([&] { loop.stop(); });
    });
    loop.run();
    poster.join();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(onMainThread);
}

TEST(GlibMainLoop, RepeatingTimerReportsItsIntervalAndStopsWhenInvalidated) {
    GlibMainLoop loop;
    int ticks = 0;
    platform::Timer timer = loop.scheduleRepeatingTimer(0.01, [&] {
        if (++ticks == 3) {
            timer->invalidate();
            // Waits five more intervals before stopping, so a timer that still fired would push
            // ticks past 3.
            loop.scheduleOneShot(0.05, [&] { loop.stop(); });
        }
    });
    EXPECT_DOUBLE_EQ(timer->interval(), 0.01);
    EXPECT_TRUE(timer->isValid());
    loop.run();
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer->isValid());
}

TEST(GlibMainLoop, ATimerWhoseHandleIsDroppedKeepsFiringUntilInvalidated) {
    GlibMainLoop loop;
    int ticks = 0;
    // The returned handle is dropped at once, so the timer has to reach four ticks without an
    // owner here.
    loop.scheduleRepeatingTimer(0.005, [&] {
        if (++ticks == 4) loop.stop();
    });
    loop.run();
    EXPECT_EQ(ticks, 4);
}

TEST(GlibMainLoop, SourcesDeliverOnlyWhileAdded) {
    GlibMainLoop loop;
    auto body = std::make_shared<LoopSource>();
    platform::RunLoopSource source(body);
    EXPECT_FALSE(body->isAttached());
    loop.addSource(source);
    EXPECT_TRUE(body->isAttached());
    loop.removeSource(source);
    EXPECT_FALSE(body->isAttached());
}

}  // namespace
}  // namespace dtm::linux_backend
