#include "platform/linux/bus_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/linux/bus_names.h"

namespace dtm::linux_backend {
namespace {

/// A line of the authentication exchange is short; a longer one is not an answer.
constexpr std::size_t longestAuthenticationLine = 4096;
/// How much is read from the socket at a time.
constexpr std::size_t readChunk = 16384;
/// How much may wait to be written: a bus that has not taken that much is not reading at all,
/// and the connection is given up rather than let grow.
constexpr std::size_t longestBacklog = std::size_t(4) << 20;

int millisecondsUntil(BusConnection::Clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - BusConnection::Clock::now());
    return left.count() > 0 ? int(std::min<long long>(left.count(), 1'000'000)) : 0;
}

/// Waits for `events` on the socket until `deadline`; the events that came (0: none in time).
short waitFor(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    while (true) {
        const int ready = ::poll(&entry, 1, timeoutMs);
        if (ready > 0) return entry.revents;
        if (ready == 0 || errno != EINTR) return 0;
    }
}

/// A socket connected to a local address without waiting: a listener whose queue is full is
/// not waited for. -1 on failure.
int connectTo(const LocalSocketAddress& address) {
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    const std::size_t offset = address.abstract ? 1 : 0;
    // The path's terminating nul, or the abstract name's leading one, must fit.
    if (address.name.size() + 1 > sizeof(socketAddress.sun_path)) return -1;
    std::memcpy(socketAddress.sun_path + offset, address.name.data(), address.name.size());
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + address.name.size() +
                                  (address.abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&socketAddress), length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// The user's number as the "EXTERNAL" mechanism names it: the hexadecimal digits of the
/// characters of its decimal form.
std::string identity() {
    std::string text;
    for (const char digit : std::to_string(geteuid())) {
        constexpr const char* hex = "0123456789abcdef";
        text += hex[(digit >> 4) & 0xf];
        text += hex[digit & 0xf];
    }
    return text;
}

}  // namespace

BusConnection::~BusConnection() {
    close();
}

void BusConnection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    outgoing_.clear();
}

std::unique_ptr<BusConnection> BusConnection::open(std::string_view address,
                                                   Clock::time_point deadline) {
    for (const auto& socket : localSocketsOf(address)) {
        if (auto connection = open(socket, deadline)) return connection;
        if (Clock::now() >= deadline) break;
    }
    return nullptr;
}

std::unique_ptr<BusConnection> BusConnection::open(const LocalSocketAddress& socket,
                                                   Clock::time_point deadline) {
    const int fd = connectTo(socket);
    if (fd < 0) return nullptr;
    auto connection = std::make_unique<BusConnection>(Passkey{}, fd);
    if (!connection->authenticate(deadline)) return nullptr;
    connection->outgoing_ = "BEGIN\r\n";
    connection->helloSerial_ =
        connection->send({messageBusName, messageBusPath, messageBusName, "Hello", {}, {}});
    return connection;
}

bool BusConnection::authenticate(Clock::time_point deadline) {
    outgoing_ = std::string(1, '\0') + "AUTH EXTERNAL " + identity() + "\r\n";
    while (!outgoing_.empty()) {
        flush();
        if (!connected()) return false;
        if (!outgoing_.empty() && !(waitFor(fd_, POLLOUT, millisecondsUntil(deadline)) & POLLOUT))
            return false;
    }
    std::string answer;
    while (answer.find("\r\n") == std::string::npos) {
        if (answer.size() > longestAuthenticationLine) return false;
        if (!waitFor(fd_, POLLIN, millisecondsUntil(deadline))) return false;
        char buffer[512];
        const ssize_t count = ::recv(fd_, buffer, sizeof(buffer), 0);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) return false;
        answer.append(buffer, std::size_t(count));
    }
    // Only the bus's agreement lets this process in; a refusal names other mechanisms, which a
    // session's bus on a local socket never needs.
    return answer.starts_with("OK ");
}

std::uint32_t BusConnection::send(const wire::Call& call) {
    if (!connected()) return 0;
    // Serials wrap past zero, which no message may carry.
    const std::uint32_t serial = ++lastSerial_ == 0 ? ++lastSerial_ : lastSerial_;
    if (!wire::encodeInto(outgoing_, call, serial)) return 0;
    if (outgoing_.size() > longestBacklog) {
        close();
        return 0;
    }
    return serial;
}

void BusConnection::flush() {
    while (connected() && !outgoing_.empty()) {
        const ssize_t sent = ::send(fd_, outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (sent <= 0) {
            close();
            return;
        }
        outgoing_.erase(0, std::size_t(sent));
    }
}

void BusConnection::receive() {
    char buffer[readChunk];
    while (connected()) {
        const ssize_t count = ::recv(fd_, buffer, sizeof(buffer), 0);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (count <= 0) {
            close();
            break;
        }
        incoming_.append(buffer, std::size_t(count));
        if (std::size_t(count) < sizeof(buffer)) break;
    }
    std::size_t used = 0;
    while (true) {
        const std::string_view rest = std::string_view(incoming_).substr(used);
        const wire::Framing framing = wire::frame(rest);
        if (framing.state == wire::Framing::State::incomplete) break;
        auto message = framing.state == wire::Framing::State::complete
                           ? wire::decode(rest.substr(0, framing.length))
                           : std::nullopt;
        if (!message) {
            // A stream that is not messages cannot be read on from any point.
            close();
            incoming_.clear();
            return;
        }
        used += framing.length;
        inbox_.push_back(std::move(*message));
    }
    incoming_.erase(0, used);
}

bool BusConnection::pump(int timeoutMs) {
    flush();
    if (!connected()) return false;
    const short wanted = short(POLLIN | (outgoing_.empty() ? 0 : POLLOUT));
    const short events = waitFor(fd_, wanted, std::max(timeoutMs, 0));
    if (events & POLLOUT) flush();
    if (events & (POLLIN | POLLHUP | POLLERR)) receive();
    return connected();
}

std::optional<wire::Message> BusConnection::next() {
    if (inbox_.empty()) return std::nullopt;
    wire::Message message = std::move(inbox_.front());
    inbox_.pop_front();
    return message;
}

std::optional<wire::Message> BusConnection::replyTo(std::uint32_t serial,
                                                    Clock::time_point deadline) {
    if (serial == 0) return std::nullopt;
    bool lastLook = false;
    while (true) {
        const auto found = std::find_if(inbox_.begin(), inbox_.end(), [serial](const auto& m) {
            return m.replySerial == serial &&
                   (m.type == wire::methodReturn || m.type == wire::errorReply);
        });
        if (found != inbox_.end()) {
            wire::Message reply = std::move(*found);
            inbox_.erase(found);
            return reply;
        }
        if (lastLook || !connected()) return std::nullopt;
        // Once the deadline has passed, what has already come is read one last time.
        const int left = millisecondsUntil(deadline);
        lastLook = left == 0;
        pump(left);
    }
}

bool BusConnection::welcomed(Clock::time_point deadline) {
    if (!uniqueName_.empty()) return true;
    const auto reply = replyTo(helloSerial_, deadline);
    if (!reply || reply->type != wire::methodReturn) return false;
    uniqueName_ = wire::stringIn(*reply).value_or("");
    return !uniqueName_.empty();
}

}  // namespace dtm::linux_backend
