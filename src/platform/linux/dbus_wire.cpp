#include "platform/linux/dbus_wire.h"

#include "platform/linux/dbus_wire_appender.h"

namespace dtm::linux_backend::wire {
namespace {

constexpr std::uint8_t methodCallType = 1;
constexpr std::uint8_t noReplyExpectedFlag = 0x1;
constexpr std::uint8_t noAutoStartFlag = 0x2;
constexpr std::uint8_t protocolVersion = 1;
/// The fixed part of every header: byte order, type, flags, version, body length, serial and
/// the length of the header fields' array.
constexpr std::size_t fixedHeaderLength = 16;
/// The longest message the protocol allows. A large application's list of children may run to
/// megabytes; anything longer than this is malformed rather than waited for.
constexpr std::size_t longestMessage = std::size_t(1) << 27;

enum HeaderField : std::uint8_t {
    pathField = 1,
    interfaceField = 2,
    memberField = 3,
    errorNameField = 4,
    replySerialField = 5,
    destinationField = 6,
    senderField = 7,
    signatureField = 8,
};

/// Appends a header field: its code and the variant holding its value, a string, object path or
/// signature.
void field(Appender& header, HeaderField code, char type, std::string_view value) {
    header.pad(8);
    header.byte(code);
    header.signature(std::string_view(&type, 1));
    if (type == 'g') {
        header.signature(value);
    } else {
        header.string(value);
    }
}

/// Reads values at aligned offsets of one run of bytes; every read fails, rather than reading
/// past the end, once the bytes run out.
class Reader {
  public:
    Reader(std::string_view bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

    std::size_t offset() const { return offset_; }
    bool align(std::size_t alignment) {
        const std::size_t next = aligned(offset_, alignment);
        if (next > bytes_.size()) return false;
        offset_ = next;
        return true;
    }
    std::optional<std::uint8_t> byte() {
        if (offset_ >= bytes_.size()) return std::nullopt;
        return std::uint8_t(bytes_[offset_++]);
    }
    std::optional<std::uint32_t> uint32() {
        if (!align(4) || bytes_.size() - offset_ < 4) return std::nullopt;
        std::uint32_t value = 0;
        for (int index = 0; index < 4; ++index) {
            const auto part = std::uint8_t(bytes_[offset_ + index]);
            value |= std::uint32_t(part) << (bigEndian_ ? 8 * (3 - index) : 8 * index);
        }
        offset_ += 4;
        return value;
    }
    /// A string or object path: a 32-bit length, the text and a terminating nul.
    std::optional<std::string_view> string() {
        const auto length = uint32();
        if (!length) return std::nullopt;
        return text(*length);
    }
    /// A signature: an 8-bit length, the text and a terminating nul.
    std::optional<std::string_view> signature() {
        const auto length = byte();
        if (!length) return std::nullopt;
        return text(*length);
    }

  private:
    std::optional<std::string_view> text(std::size_t length) {
        if (bytes_.size() - offset_ <= length || bytes_[offset_ + length] != '\0') {
            return std::nullopt;
        }
        const std::string_view value = bytes_.substr(offset_, length);
        offset_ += length + 1;
        return value;
    }

    std::string_view bytes_;
    bool bigEndian_;
    std::size_t offset_ = 0;
};

/// Where a text header field is kept; null for one this process has no use for.
std::string* textField(Message& message, std::uint8_t code) {
    switch (code) {
        case pathField:
            return &message.path;
        case interfaceField:
            return &message.interface;
        case memberField:
            return &message.member;
        case errorNameField:
            return &message.errorName;
        case senderField:
            return &message.sender;
        default:
            return nullptr;
    }
}

std::optional<bool> byteOrderOf(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    if (bytes[0] == 'l') return false;
    if (bytes[0] == 'B') return true;
    return std::nullopt;
}

}  // namespace

bool encodeInto(std::string& bytes, const Call& call, std::uint32_t serial) {
    // A signature's length is one byte; names and the body are bounded far below what their
    // 32-bit lengths could say.
    if (call.signature.size() > 255 || call.body.size() > longestMessage) return false;
    std::size_t fieldsLength = 0;
    for (const auto name : {call.destination, call.path, call.interface, call.member}) {
        if (name.size() > longestMessage) return false;
        fieldsLength += 8 + aligned(name.size() + 1, 8);
    }
    bytes.reserve(bytes.size() + fixedHeaderLength + fieldsLength + 8 + call.signature.size() + 8 +
                  call.body.size());
    Appender header(bytes);
    header.byte('l');
    header.byte(methodCallType);
    header.byte(call.replyWanted ? noAutoStartFlag : (noAutoStartFlag | noReplyExpectedFlag));
    header.byte(protocolVersion);
    header.fixed(std::uint32_t(call.body.size()));
    header.fixed(serial);
    header.fixed(std::uint32_t(0));  // the header fields' length, written below
    const std::size_t fieldsStart = header.size();
    field(header, pathField, 'o', call.path);
    field(header, interfaceField, 's', call.interface);
    field(header, memberField, 's', call.member);
    field(header, destinationField, 's', call.destination);
    if (!call.signature.empty()) field(header, signatureField, 'g', call.signature);
    header.patchUint32(12, std::uint32_t(header.size() - fieldsStart));
    header.pad(8);
    header.append(call.body);
    return true;
}

std::string encode(const Call& call, std::uint32_t serial) {
    std::string bytes;
    if (!encodeInto(bytes, call, serial)) return {};
    return bytes;
}

Framing frame(std::string_view bytes) {
    const auto bigEndian = byteOrderOf(bytes);
    if (!bytes.empty() && !bigEndian) return {Framing::State::malformed, 0};
    if (bytes.size() < fixedHeaderLength) return {Framing::State::incomplete, 0};
    if (std::uint8_t(bytes[3]) != protocolVersion) return {Framing::State::malformed, 0};
    Reader header(bytes.substr(0, fixedHeaderLength), *bigEndian);
    header.uint32();  // byte order, type, flags and version
    const auto body = header.uint32();
    header.uint32();  // the serial
    const auto fields = header.uint32();
    if (!body || !fields || *body > longestMessage || *fields > longestMessage) {
        return {Framing::State::malformed, 0};
    }
    const std::size_t length = aligned(fixedHeaderLength + *fields, 8) + *body;
    if (length > longestMessage) return {Framing::State::malformed, 0};
    if (bytes.size() < length) return {Framing::State::incomplete, 0};
    return {Framing::State::complete, length};
}

std::optional<Message> decode(std::string_view bytes) {
    const Framing framing = frame(bytes);
    if (framing.state != Framing::State::complete || framing.length != bytes.size()) {
        return std::nullopt;
    }
    Message message;
    message.bigEndian = *byteOrderOf(bytes);
    message.type = std::uint8_t(bytes[1]);
    Reader header(bytes, message.bigEndian);
    header.uint32();  // byte order to version
    header.uint32();  // the body's length
    message.serial = *header.uint32();
    const std::size_t fieldsEnd = fixedHeaderLength + *header.uint32();
    Reader fields(bytes.substr(0, fieldsEnd), message.bigEndian);
    for (int word = 0; word < 4; ++word)
        fields.uint32();
    while (fields.offset() < fieldsEnd) {
        if (!fields.align(8)) return std::nullopt;
        const auto code = fields.byte();
        const auto type = fields.signature();
        if (!code || !type || type->size() != 1) return std::nullopt;
        switch ((*type)[0]) {
            case 'u': {
                const auto value = fields.uint32();
                if (!value) return std::nullopt;
                if (*code == replySerialField) message.replySerial = *value;
                break;
            }
            case 's':
            case 'o': {
                const auto value = fields.string();
                if (!value) return std::nullopt;
                if (std::string* field = textField(message, *code)) *field = std::string(*value);
                break;
            }
            case 'g': {
                const auto value = fields.signature();
                if (!value) return std::nullopt;
                if (*code == signatureField) message.signature = std::string(*value);
                break;
            }
            default:
                // No header field of the protocol has another type.
                return std::nullopt;
        }
    }
    message.body = std::string(bytes.substr(aligned(fieldsEnd, 8)));
    return message;
}

std::optional<std::string> stringIn(const Message& message) {
    if (message.signature != "s") return std::nullopt;
    Reader body(message.body, message.bigEndian);
    const auto value = body.string();
    if (!value) return std::nullopt;
    return std::string(*value);
}

std::optional<bool> booleanIn(const Message& message) {
    if (message.signature != "v") return std::nullopt;
    Reader body(message.body, message.bigEndian);
    const auto type = body.signature();
    if (!type || *type != "b") return std::nullopt;
    const auto value = body.uint32();
    if (!value || *value > 1) return std::nullopt;
    return *value == 1;
}

}  // namespace dtm::linux_backend::wire
