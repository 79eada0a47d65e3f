#include "platform/linux/accessibility_probe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/bus_names.h"
#include "platform/linux/dbus_address.h"
#include "platform/linux/dbus_wire.h"

namespace dtm::linux_backend {
namespace {

using Clock = std::chrono::steady_clock;

/// The greeting every connection to a bus starts with.
wire::MethodCall hello() {
    return {messageBusName, messageBusPath, messageBusName, "Hello", {}};
}

/// One connection to a message bus over a local socket that has answered this process's
/// authentication (`accepted` tells whether it let the process in). Every wait ends at the
/// deadline given when it was opened.
class BusSocket {
  public:
    BusSocket(const BusSocket&) = delete;
    BusSocket& operator=(const BusSocket&) = delete;
    BusSocket(BusSocket&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)),
          deadline_(other.deadline_),
          accepted_(other.accepted_),
          received_(std::move(other.received_)),
          replies_(std::move(other.replies_)) {}
    ~BusSocket() {
        if (fd_ >= 0) ::close(fd_);
    }

    /// Connected, with the bus's answer to this process's authentication read; absent when the
    /// socket cannot be reached or no answer came in time.
    static std::optional<BusSocket> open(const LocalSocketAddress& address,
                                         Clock::time_point deadline) {
        sockaddr_un socketAddress{};
        socketAddress.sun_family = AF_UNIX;
        const std::size_t offset = address.abstract ? 1 : 0;
        // The path's terminating nul, or the abstract name's leading one, must fit.
        if (address.name.size() + 1 > sizeof(socketAddress.sun_path)) return std::nullopt;
        std::memcpy(socketAddress.sun_path + offset, address.name.data(), address.name.size());
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset +
                                      address.name.size() + (address.abstract ? 0 : 1));
        BusSocket bus(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0), deadline);
        if (bus.fd_ < 0 ||
            ::connect(bus.fd_, reinterpret_cast<const sockaddr*>(&socketAddress), length) != 0) {
            return std::nullopt;
        }
        if (!bus.authenticate()) return std::nullopt;
        return bus;
    }

    /// Whether the bus accepted this process (a bus may answer with other mechanisms to try).
    bool accepted() const { return accepted_; }

    /// Starts the message stream and sends `calls`, the first of which must be "Hello", with
    /// serials from 1 on.
    bool begin(const std::vector<wire::MethodCall>& calls) {
        std::string bytes = "BEGIN\r\n";
        std::uint32_t serial = 0;
        for (const auto& call : calls)
            bytes += wire::encode(call, ++serial);
        return sendAll(bytes);
    }

    /// The reply to the request with `serial`; absent when none came in time or the stream
    /// broke.
    std::optional<wire::Message> reply(std::uint32_t serial) {
        while (true) {
            if (auto found = replies_.find(serial); found != replies_.end()) {
                return std::move(found->second);
            }
            const wire::Framing framing = wire::frame(received_);
            if (framing.state == wire::Framing::State::malformed) return std::nullopt;
            if (framing.state == wire::Framing::State::incomplete) {
                if (!receive()) return std::nullopt;
                continue;
            }
            auto message = wire::decode(std::string_view(received_).substr(0, framing.length));
            received_.erase(0, framing.length);
            if (!message) return std::nullopt;
            // Signals (the bus naming this connection) and anything else unasked are dropped.
            if (message->replySerial != 0) replies_[message->replySerial] = std::move(*message);
        }
    }

  private:
    BusSocket(int fd, Clock::time_point deadline) : fd_(fd), deadline_(deadline) {}

    /// Credentials passed over the socket vouch for the user: the "EXTERNAL" mechanism, with
    /// the user's number in hexadecimal digits of its decimal form. Whether an answer came.
    bool authenticate() {
        std::string identity;
        for (const char digit : std::to_string(geteuid())) {
            constexpr const char* hex = "0123456789abcdef";
            identity += hex[(digit >> 4) & 0xf];
            identity += hex[digit & 0xf];
        }
        if (!sendAll(std::string(1, '\0') + "AUTH EXTERNAL " + identity + "\r\n")) return false;
        while (received_.find("\r\n") == std::string::npos) {
            // A line of authentication is short; a longer one is not an answer.
            if (received_.size() > 4096 || !receive()) return false;
        }
        accepted_ = received_.starts_with("OK ");
        received_.clear();
        return true;
    }

    int remainingMs() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        return left.count() > 0 ? int(left.count()) : 0;
    }

    bool wait(short events) {
        pollfd entry{fd_, events, 0};
        while (true) {
            const int ready = ::poll(&entry, 1, remainingMs());
            if (ready > 0) return (entry.revents & events) != 0;
            if (ready == 0 || errno != EINTR) return false;
        }
    }

    bool sendAll(std::string_view bytes) {
        while (!bytes.empty()) {
            if (!wait(POLLOUT)) return false;
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) return false;
            bytes.remove_prefix(std::size_t(sent));
        }
        return true;
    }

    bool receive() {
        char buffer[4096];
        while (true) {
            if (!wait(POLLIN)) return false;
            const ssize_t count = ::recv(fd_, buffer, sizeof(buffer), 0);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return false;
            received_.append(buffer, std::size_t(count));
            return true;
        }
    }

    int fd_;
    Clock::time_point deadline_;
    bool accepted_ = false;
    std::string received_;
    std::map<std::uint32_t, wire::Message> replies_;
};

bool isReply(const std::optional<wire::Message>& message) {
    return message && message->type == wire::methodReturn;
}

}  // namespace

bool localBusAnswers(const LocalSocketAddress& address, int timeoutMs) {
    return BusSocket::open(address, Clock::now() + std::chrono::milliseconds(timeoutMs))
        .has_value();
}

std::optional<bool> probeAccessibility(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto sessionAddress = localSocketOf(sessionBusAddress());
    if (!sessionAddress) return std::nullopt;
    auto session = BusSocket::open(*sessionAddress, deadline);
    // The address and the switch are asked for together with the greeting: one round trip.
    const wire::MethodCall getAddress{launcherName, launcherPath, launcherName, "GetAddress", {}};
    const wire::MethodCall getSwitch{launcherName,
                                     launcherPath,
                                     propertiesInterface,
                                     "Get",
                                     {launcherStatusInterface, switchProperty}};
    if (!session || !session->accepted() || !session->begin({hello(), getAddress, getSwitch})) {
        return std::nullopt;
    }
    const auto address = session->reply(2);
    const auto enabled = session->reply(3);
    if (!isReply(address) || !isReply(enabled)) return std::nullopt;
    const auto switchOn = wire::booleanIn(*enabled);
    if (!switchOn) return std::nullopt;
    if (!*switchOn) return false;

    const auto busAddress = wire::stringIn(*address);
    const auto busSocket = busAddress ? localSocketOf(*busAddress) : std::nullopt;
    if (!busSocket) return std::nullopt;
    auto bus = BusSocket::open(*busSocket, deadline);
    if (!bus || !bus->accepted() || !bus->begin({hello()})) return std::nullopt;
    if (!isReply(bus->reply(1))) return std::nullopt;
    return true;
}

}  // namespace dtm::linux_backend
