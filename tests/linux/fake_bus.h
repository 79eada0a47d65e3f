#pragma once

// A message bus, faked on an abstract local socket of this process, and messages laid out by the
// reference library.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "platform/linux/dbus_address.h"
#include "platform/linux/dbus_wire.h"

namespace dtm::linux_backend::testing {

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

inline constexpr const char* accepted = "OK 0123456789abcdef0123456789abcdef\r\n";

/// A message as libdbus lays it out, big-endian or not as libdbus builds it on this machine.
inline std::string marshalled(int type, std::uint32_t replySerial, const char* text) {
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

}  // namespace dtm::linux_backend::testing
