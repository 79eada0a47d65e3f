/*
 * Runs BusConnection against a fake bus inside this process, from opening through the welcome to
 * calls, replies and signals. A connection is opened first, then welcomed, and calls are sent
 * after that. Waits take a deadline, so a silent bus ends in an empty result.
 */
#include "platform/linux/bus_connection.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "fake_bus.h"

namespace dtm::linux_backend {
namespace {

using namespace std::chrono_literals;
using Clock = BusConnection::Clock;
using testing::accepted;
using testing::FakeBus;
using testing::marshalled;

TEST(BusConnection, OnlyABusThatLetsThisProcessInIsOpened) {
    struct Case {
        const char* answer;
        bool opened;
    };
    const Case cases[] = {
        {accepted, true},
        // Refused, naming mechanisms that a bus on a local socket never needs.
        {"REJECTED DBUS_COOKIE_SHA1 ANONYMOUS\r\n", false},
        // Accepts the connection and never answers: given up at the deadline.
        {"", false},
    };
    for (const auto& [answer, opened] : cases) {
        FakeBus bus(answer);
        const auto started = Clock::now();
        EXPECT_EQ(BusConnection::open(bus.address(), started + 200ms) != nullptr, opened) << answer;
        // The limit is far above the 200 ms deadline, so a slow machine passes while a wait that
        // ignores its deadline fails.
        EXPECT_LT(Clock::now() - started, 2s) << answer;
    }
    EXPECT_FALSE(BusConnection::open(LocalSocketAddress{"dtm-bus-test-nobody-listens", true},
                                     Clock::now() + 200ms));
    EXPECT_FALSE(BusConnection::open("tcp:host=localhost,port=1", Clock::now() + 200ms));
}

TEST(BusConnection, RepliesAreFoundByTheirSerialAndOtherMessagesWaitInOrder) {
    // The bus welcomes the process, sends a signal before every other answer, answers the call
    // to "Fail" with an error and every other call with its member's name.
    FakeBus bus(accepted, [](const wire::Message& call) {
        // The welcome is answered without a signal in front, so the signals counted at the end
        // come from the three later calls alone.
        if (call.member == "Hello")
            return marshalled(DBUS_MESSAGE_TYPE_METHOD_RETURN, call.serial, ":1.42");
        // Signal and reply are joined into one string and may arrive in a single read, so the
        // connection has to split the stream by message and sort the parts.
        std::string answer = marshalled(DBUS_MESSAGE_TYPE_SIGNAL, 0, "focused");
        if (call.member == "Fail") {
            return answer +
                   marshalled(DBUS_MESSAGE_TYPE_ERROR, call.serial, "org.example.Error.Failed");
        }
        return answer +
               marshalled(DBUS_MESSAGE_TYPE_METHOD_RETURN, call.serial, call.member.c_str());
    });
    // An address may list several entries separated by semicolons. The first is TCP, which gives
    // no connection by itself, so opening has to move on to the second.
    const std::string address = "tcp:host=localhost,port=1;unix:abstract=" + bus.address().name;
    auto connection = BusConnection::open(address, Clock::now() + 2s);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->welcomed(Clock::now() + 2s));

    const auto first = connection->send({"org.example", "/", "org.example.I", "First", {}, {}});
    const auto failing = connection->send({"org.example", "/", "org.example.I", "Fail", {}, {}});
    const auto second = connection->send({"org.example", "/", "org.example.I", "Second", {}, {}});
    // Asked for out of order: the others are kept meanwhile.
    const auto secondReply = connection->replyTo(second, Clock::now() + 2s);
    ASSERT_TRUE(secondReply);
    EXPECT_EQ(wire::stringIn(*secondReply), "Second");
    const auto error = connection->replyTo(failing, Clock::now() + 2s);
    ASSERT_TRUE(error);
    // An error is returned as the reply to its call, so a present reply does not mean success:
    // callers must look at its type.
    EXPECT_EQ(error->type, wire::errorReply);
    EXPECT_EQ(error->errorName, "org.example.Error.Failed");
    EXPECT_EQ(wire::stringIn(*connection->replyTo(first, Clock::now() + 2s)), "First");

    // Three calls with one signal ahead of each leave three signals, which were kept while
    // replyTo() looked for replies.
    for (int index = 0; index < 3; ++index) {
        const auto signal = connection->next();
        ASSERT_TRUE(signal);
        EXPECT_EQ(signal->type, wire::signal);
        EXPECT_EQ(signal->sender, ":1.7");
        EXPECT_EQ(signal->interface, "org.a11y.atspi.Event.Object");
        EXPECT_EQ(signal->member, "StateChanged");
        EXPECT_EQ(signal->path, "/org/a11y/atspi/accessible/1");
    }
    EXPECT_FALSE(connection->next());
    // Nothing comes for a call the bus never answers: the wait ends at its deadline.
    EXPECT_FALSE(connection->replyTo(12345, Clock::now() + 50ms));
    // A missed deadline ends the wait but not the connection, which stays usable.
    EXPECT_TRUE(connection->connected());
}

TEST(BusConnection, AStreamThatIsNotMessagesEndsTheConnection) {
    FakeBus bus(accepted, [](const wire::Message& call) {
        // The welcome has to be well formed, so that the connection is in use when the malformed
        // bytes arrive.
        if (call.member == "Hello")
            return marshalled(DBUS_MESSAGE_TYPE_METHOD_RETURN, call.serial, ":1.42");
        return std::string("not a message at all, but long enough to be framed");
    });
    auto connection = BusConnection::open(bus.address(), Clock::now() + 2s);
    ASSERT_TRUE(connection && connection->welcomed(Clock::now() + 2s));
    const auto serial = connection->send({"org.example", "/", "org.example.I", "Any", {}, {}});
    EXPECT_FALSE(connection->replyTo(serial, Clock::now() + 2s));
    // This separates a broken stream from a missed deadline, since both give an empty reply.
    EXPECT_FALSE(connection->connected());
    // Zero means that nothing was sent. It cannot be mistaken for a real call, because D-Bus does
    // not allow zero as a serial.
    EXPECT_EQ(connection->send({"org.example", "/", "org.example.I", "Any", {}, {}}), 0u);
}

}  // namespace
}  // namespace dtm::linux_backend
