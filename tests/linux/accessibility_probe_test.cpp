#include "platform/linux/accessibility_probe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace dtm::linux_backend {
namespace {

/// A bus on an abstract local socket that answers the first line of authentication with
/// `answer` (nothing at all when it is empty), then holds the connection until it ends.
class FakeBus {
  public:
    explicit FakeBus(std::string answer) : answer_(std::move(answer)) {
        address_.name = "dtm-probe-test-" + std::to_string(getpid()) + "-" +
                        std::to_string(reinterpret_cast<std::uintptr_t>(this));
        address_.abstract = true;
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un socketAddress{};
        socketAddress.sun_family = AF_UNIX;
        std::memcpy(socketAddress.sun_path + 1, address_.name.data(), address_.name.size());
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + address_.name.size());
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&socketAddress), length), 0);
        EXPECT_EQ(::listen(listener_, 4), 0);
        server_ = std::thread([this] {
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) return;
            std::string received;
            char buffer[256];
            while (received.find("\r\n") == std::string::npos) {
                const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
                if (count <= 0) break;
                received.append(buffer, std::size_t(count));
            }
            if (!answer_.empty()) ::send(connection, answer_.data(), answer_.size(), MSG_NOSIGNAL);
            // Held open until the client leaves.
            while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
            }
            ::close(connection);
        });
    }
    ~FakeBus() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        server_.join();
    }
    const LocalSocketAddress& address() const { return address_; }

  private:
    std::string answer_;
    LocalSocketAddress address_;
    int listener_ = -1;
    std::thread server_;
};

TEST(AccessibilityProbe, OnlyABusThatAnswersIsHandedOn) {
    struct Case {
        const char* answer;
        bool answers;
    };
    const Case cases[] = {
        {"OK 0123456789abcdef0123456789abcdef\r\n", true},
        // Refused, with other mechanisms to try: libdbus may still get in.
        {"REJECTED DBUS_COOKIE_SHA1 ANONYMOUS\r\n", true},
        // Accepts the connection and never answers.
        {"", false},
    };
    for (const auto& [answer, answers] : cases) {
        FakeBus bus(answer);
        EXPECT_EQ(localBusAnswers(bus.address(), 200), answers) << answer;
    }
    EXPECT_FALSE(localBusAnswers({"dtm-probe-test-nobody-listens", true}, 200));
}

}  // namespace
}  // namespace dtm::linux_backend
