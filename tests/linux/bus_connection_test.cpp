#include "platform/linux/bus_connection.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace dtm::linux_backend {
namespace {

using namespace std::chrono_literals;
using Clock = BusConnection::Clock;

/// What a fake bus answers to each message it reads after authentication.
using Script = std::function<std::string(const wire::Message&)>;

/// A bus on an abstract local socket: it answers the line of authentication with `answer`
/// (nothing at all when it is empty), then feeds every message it reads to `script` and sends
/// back what that returns, until the client leaves.
class FakeBus {
  public:
    explicit FakeBus(std::string answer, Script script = {})
        : answer_(std::move(answer)), script_(std::move(script)) {
        address_.name = "dtm-bus-test-" + std::to_string(getpid()) + "-" +
                        std::to_string(reinterpret_cast<std::uintptr_t>(this));
        address_.abstract = true;
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un socketAddress{};
        socketAddress.sun_family = AF_UNIX;
        std::memcpy(socketAddress.sun_path + 1, address_.name.data(), address_.name.size());
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + address_.name.size());
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&socketAddress), length), 0);
        EXPECT_EQ(::listen(listener_, 4), 0);
        server_ = std::thread([this] { serve(); });
    }
    ~FakeBus() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        server_.join();
    }
    const LocalSocketAddress& address() const { return address_; }

  private:
    void serve() {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        std::string received;
        char buffer[4096];
        auto receive = [&] {
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count > 0) received.append(buffer, std::size_t(count));
            return count > 0;
        };
        while (received.find("\r\n") == std::string::npos && receive()) {
        }
        received.erase(0, received.find("\r\n") + 2);
        if (!answer_.empty()) ::send(connection, answer_.data(), answer_.size(), MSG_NOSIGNAL);
        while (script_) {
            if (received.starts_with("BEGIN\r\n")) received.erase(0, 7);
            const auto framing = wire::frame(received);
            if (framing.state == wire::Framing::State::complete) {
                const auto message =
                    wire::decode(std::string_view(received).substr(0, framing.length));
                received.erase(0, framing.length);
                ASSERT_TRUE(message);
                const std::string answer = script_(*message);
                ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
                continue;
            }
            if (!receive()) break;
        }
        // Held open until the client leaves.
        while (receive()) {
        }
        ::close(connection);
    }

    std::string answer_;
    Script script_;
    LocalSocketAddress address_;
    int listener_ = -1;
    std::thread server_;
};

constexpr const char* accepted = "OK 0123456789abcdef0123456789abcdef\r\n";

/// A message as libdbus lays it out, big-endian or not as libdbus builds it on this machine.
std::string marshalled(int type, std::uint32_t replySerial, const char* text) {
    DBusMessage* message = dbus_message_new(type);
    if (replySerial != 0) dbus_message_set_reply_serial(message, replySerial);
    dbus_message_set_sender(message, ":1.7");
    if (type == DBUS_MESSAGE_TYPE_SIGNAL) {
        dbus_message_set_path(message, "/org/a11y/atspi/accessible/1");
        dbus_message_set_interface(message, "org.a11y.atspi.Event.Object");
        dbus_message_set_member(message, "StateChanged");
    }
    if (type == DBUS_MESSAGE_TYPE_ERROR)
        dbus_message_set_error_name(message, text);
    else
        dbus_message_append_args(message, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    dbus_message_set_serial(message, 99);
    char* bytes = nullptr;
    int length = 0;
    dbus_message_marshal(message, &bytes, &length);
    std::string result(bytes, std::size_t(length));
    dbus_free(bytes);
    dbus_message_unref(message);
    return result;
}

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
        if (call.member == "Hello")
            return marshalled(DBUS_MESSAGE_TYPE_METHOD_RETURN, call.serial, ":1.42");
        std::string answer = marshalled(DBUS_MESSAGE_TYPE_SIGNAL, 0, "focused");
        if (call.member == "Fail") {
            return answer +
                   marshalled(DBUS_MESSAGE_TYPE_ERROR, call.serial, "org.example.Error.Failed");
        }
        return answer +
               marshalled(DBUS_MESSAGE_TYPE_METHOD_RETURN, call.serial, call.member.c_str());
    });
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
    EXPECT_EQ(error->type, wire::errorReply);
    EXPECT_EQ(error->errorName, "org.example.Error.Failed");
    EXPECT_EQ(wire::stringIn(*connection->replyTo(first, Clock::now() + 2s)), "First");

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
    EXPECT_TRUE(connection->connected());
}

TEST(BusConnection, AStreamThatIsNotMessagesEndsTheConnection) {
    FakeBus bus(accepted, [](const wire::Message& call) {
        if (call.member == "Hello")
            return marshalled(DBUS_MESSAGE_TYPE_METHOD_RETURN, call.serial, ":1.42");
        return std::string("not a message at all, but long enough to be framed");
    });
    auto connection = BusConnection::open(bus.address(), Clock::now() + 2s);
    ASSERT_TRUE(connection && connection->welcomed(Clock::now() + 2s));
    const auto serial = connection->send({"org.example", "/", "org.example.I", "Any", {}, {}});
    EXPECT_FALSE(connection->replyTo(serial, Clock::now() + 2s));
    EXPECT_FALSE(connection->connected());
    EXPECT_EQ(connection->send({"org.example", "/", "org.example.I", "Any", {}, {}}), 0u);
}

}  // namespace
}  // namespace dtm::linux_backend
