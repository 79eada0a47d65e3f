#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The message bus's wire format: the method calls this process sends, and the messages it
// reads (replies, errors and signals). Bytes read from a bus are outside input: every length and
// offset is checked against what was read.
namespace dtm::linux_backend::wire {

/// A method call: where it goes, and its body already laid out (see dbus_wire_values.h).
struct Call {
    std::string_view destination;
    std::string_view path;
    std::string_view interface;
    std::string_view member;
    std::string_view signature;
    std::string_view body;
    /// False for a call whose answer is of no interest: the receiver sends none.
    bool replyWanted = true;
};

/// The call as bytes, little-endian, with `serial`. The bus is told not to start a missing
/// destination on this process's behalf. Empty when a name or the body is too long for the
/// wire.
std::string encode(const Call& call, std::uint32_t serial);
/// The same appended to `bytes`, which are left as they were when the call cannot be encoded
/// (false).
bool encodeInto(std::string& bytes, const Call& call, std::uint32_t serial);

inline constexpr std::uint8_t methodReturn = 2;
inline constexpr std::uint8_t errorReply = 3;
inline constexpr std::uint8_t signal = 4;

/// How far the first message in a run of bytes has arrived.
struct Framing {
    enum class State { incomplete, malformed, complete };
    State state = State::incomplete;
    /// The whole message's length once `complete`.
    std::size_t length = 0;
};
Framing frame(std::string_view bytes);

/// One message read off the wire: its type, its serial and the serial it replies to (0 for
/// none), the header fields that name its sender and what it is about, the signature and bytes
/// of its body, and its byte order.
struct Message {
    std::uint8_t type = 0;
    std::uint32_t serial = 0;
    std::uint32_t replySerial = 0;
    std::string sender;
    std::string path;
    std::string interface;
    std::string member;
    std::string errorName;
    std::string signature;
    std::string body;
    bool bigEndian = false;
};
/// The message that `bytes` holds exactly (as framed by `frame`); absent when it is malformed.
std::optional<Message> decode(std::string_view bytes);

/// The string of a body that is one string, "s".
std::optional<std::string> stringIn(const Message& message);
/// The boolean of a body that is one variant holding a boolean, "v" of "b".
std::optional<bool> booleanIn(const Message& message);

}  // namespace dtm::linux_backend::wire
