#include "platform/linux/x_reply_watchdog.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace dtm::linux_backend {
namespace {

using namespace std::chrono_literals;

/// A connected pair of sockets; the watchdog watches a duplicate of the first, as it does for
/// the display connection.
struct SocketPair {
    SocketPair() {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        watched = ::dup(ends[0]);
    }
    ~SocketPair() {
        ::close(ends[0]);
        ::close(ends[1]);
        ::close(watched);
    }
    int ends[2] = {-1, -1};
    int watched = -1;
};

TEST(XReplyWatchdog, AWaitThatOutlivesTheDeadlineIsCutOff) {
    SocketPair pair;
    XReplyWatchdog watchdog(50ms);
    watchdog.setSocket(pair.watched);
    const auto watch = watchdog.watch();
    // Blocks until the watchdog shuts the socket down: nothing ever comes from the peer.
    char byte = 0;
    EXPECT_EQ(::recv(pair.ends[0], &byte, 1, 0), 0);
    EXPECT_EQ(watchdog.expiries(), 1u);
}

TEST(XReplyWatchdog, AnswersInTimeAndIdleTimeCostNothing) {
    SocketPair pair;
    XReplyWatchdog watchdog(1000ms);
    watchdog.setSocket(pair.watched);
    for (int i = 0; i < 3; ++i) {
        const auto watch = watchdog.watch();
        ASSERT_EQ(::send(pair.ends[1], "x", 1, 0), 1);
        char byte = 0;
        ASSERT_EQ(::recv(pair.ends[0], &byte, 1, 0), 1);
    }
    // No watch held: however long nothing happens, the connection stays.
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(watchdog.expiries(), 0u);
    ASSERT_EQ(::send(pair.ends[1], "y", 1, 0), 1);
    char byte = 0;
    EXPECT_EQ(::recv(pair.ends[0], &byte, 1, 0), 1);
}

TEST(XReplyWatchdog, EachWatchGetsTheWholeDeadline) {
    SocketPair pair;
    XReplyWatchdog watchdog(600ms);
    watchdog.setSocket(pair.watched);
    {
        const auto first = watchdog.watch();
        std::this_thread::sleep_for(300ms);
    }
    // Taken while the watchdog still waits for the first watch's deadline, which passes at
    // about 600 ms: this one runs until about 900 ms.
    const auto second = watchdog.watch();
    std::this_thread::sleep_for(450ms);
    EXPECT_EQ(watchdog.expiries(), 0u);
    ASSERT_EQ(::send(pair.ends[1], "x", 1, 0), 1);
    char byte = 0;
    EXPECT_EQ(::recv(pair.ends[0], &byte, 1, 0), 1);
    // Nothing more comes: the second watch's deadline cuts the wait off.
    EXPECT_EQ(::recv(pair.ends[0], &byte, 1, 0), 0);
    EXPECT_EQ(watchdog.expiries(), 1u);
}

TEST(XReplyWatchdog, WithoutAConnectionAWatchDoesNothing) {
    XReplyWatchdog watchdog(10ms);
    {
        const auto watch = watchdog.watch();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(watchdog.expiries(), 0u);
}

}  // namespace
}  // namespace dtm::linux_backend
