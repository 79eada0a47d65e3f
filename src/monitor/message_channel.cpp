#include "monitor/message_channel.h"

#include <unistd.h>
#include <cerrno>
#include <cmath>

namespace dtm {
namespace {

bool allNumbersFinite(const Message& value) {
    switch (value.type()) {
        case Message::value_t::number_float:
            return std::isfinite(value.get_ref<const Message::number_float_t&>());
        case Message::value_t::object:
        case Message::value_t::array:
            for (const auto& element : value) {
                if (!allNumbersFinite(element)) return false;
            }
            return true;
        default:
            return true;
    }
}

}  // namespace

void FileDescriptorSink::write(std::string_view frame) {
    const char* data = frame.data();
    std::size_t remaining = frame.size();
    while (remaining > 0) {
        const ssize_t written = ::write(fd_, data, remaining);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        remaining -= static_cast<std::size_t>(written);
    }
}

std::optional<std::string> encodeMessage(const Message& message) {
    if (!allNumbersFinite(message)) return std::nullopt;
    try {
        return message.dump(-1, ' ', false, Message::error_handler_t::strict);
    } catch (const Message::exception&) {
        return std::nullopt;
    }
}

void MessageChannel::send(const Message& message) {
    if (const auto encoded = encodeMessage(message)) sendBytes(*encoded);
}

void MessageChannel::sendBytes(std::string_view encoded) {
    frame_.assign(encoded);
    frame_.push_back('\n');
    sink_.write(frame_);
}

}  // namespace dtm
