#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/dbus_address.h"
#include "platform/linux/dbus_wire.h"

namespace dtm::linux_backend {

/// One connection to a message bus over a local socket, spoken directly: the socket's
/// credentials vouch for the user ("EXTERNAL"), and this object writes and reads the messages.
/// No message bus library is loaded, and nothing waits without a limit: a bus that accepts
/// connections and then never answers costs one bounded wait.
///
/// Calls are queued by `send` and written together by the next `flush`, `pump` or wait, so
/// that requests made together leave in one write. Messages read are kept in arrival order
/// until taken by `next` or `replyTo`. Made on one thread, it may be used on another, by one
/// at a time.
class BusConnection {
    /// Only `open` makes connections.
    struct Passkey {
        explicit Passkey() = default;
    };

  public:
    using Clock = std::chrono::steady_clock;

    /// Takes over a connected socket; see `open`.
    BusConnection(Passkey, int fd) : fd_(fd) {}
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    /// Connected to the first local socket of `address` that let this process in before
    /// `deadline`, with the greeting ("Hello") queued; null when none did.
    static std::unique_ptr<BusConnection> open(std::string_view address,
                                               Clock::time_point deadline);
    /// The same for one socket.
    static std::unique_ptr<BusConnection> open(const LocalSocketAddress& socket,
                                               Clock::time_point deadline);

    /// Whether the bus answered the greeting by `deadline`, giving this connection its name.
    bool welcomed(Clock::time_point deadline);

    /// The socket, to be watched for input by a main loop.
    int fd() const { return fd_; }
    /// False once the bus closed the connection, the socket failed, or the bus sent something
    /// that is not a message.
    bool connected() const { return fd_ >= 0; }
    /// Whether messages have been read and wait to be taken.
    bool hasMessages() const { return !inbox_.empty(); }

    /// Queues a call; its serial, or 0 when it cannot be encoded or the connection is lost.
    std::uint32_t send(const wire::Call& call);
    /// Writes what the socket takes now, without waiting.
    void flush();
    /// Writes what is queued, waits at most `timeoutMs` (0: not at all) for something to read,
    /// and reads all that has come. Whether the connection still stands.
    bool pump(int timeoutMs);
    /// The next message read.
    std::optional<wire::Message> next();
    /// The reply or error answering `serial`, waited for until `deadline`; other messages read
    /// meanwhile stay queued for `next`. Absent when none came in time or the connection broke.
    std::optional<wire::Message> replyTo(std::uint32_t serial, Clock::time_point deadline);

  private:
    /// Sends the credentials and reads the bus's answer; whether it let this process in.
    bool authenticate(Clock::time_point deadline);
    /// Reads what the socket holds now, and frames every complete message.
    void receive();
    void close();

    int fd_;
    std::uint32_t lastSerial_ = 0;
    std::uint32_t helloSerial_ = 0;
    std::string outgoing_;
    std::string incoming_;
    std::deque<wire::Message> inbox_;
    std::string uniqueName_;
};

}  // namespace dtm::linux_backend
