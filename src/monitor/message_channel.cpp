#include "monitor/message_channel.h"

#include <unistd.h>
#include <cerrno>

namespace dtm {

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

void MessageChannel::send(const Message& message) {
    if (const auto encoded = encodeMessage(message)) sendBytes(*encoded);
}

void MessageChannel::sendBytes(std::string_view encoded) {
    frame_.assign(encoded);
    frame_.push_back('\n');
    sink_.write(frame_);
}

}  // namespace dtm
