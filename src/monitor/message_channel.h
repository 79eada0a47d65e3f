#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "protocol/message.h"

namespace dtm {

/// Where framed messages go. The program writes to standard output; tests and benchmarks
/// substitute their own sinks.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    /// Writes one frame (the encoded message and its line feed) in full, or as much as the
    /// destination takes.
    virtual void write(std::string_view frame) = 0;
};

/// Unbuffered writes to a file descriptor that carry on after partial writes and EINTR. A write
/// that fails otherwise (the host closed the pipe, for instance) ends that frame.
class FileDescriptorSink final : public ByteSink {
  public:
    explicit FileDescriptorSink(int fd) : fd_(fd) {}
    void write(std::string_view frame) override;

  private:
    int fd_;
};

/// The channel to the host: one compact JSON object per line.
class MessageChannel {
  public:
    explicit MessageChannel(ByteSink& sink) : sink_(sink) {}

    /// Encodes and writes a message; a message that cannot be encoded vanishes without a trace
    /// (not even a line feed).
    void send(const Message& message);
    /// Writes already encoded bytes followed by a line feed, as one write.
    void sendBytes(std::string_view encoded);

  private:
    ByteSink& sink_;
    std::string frame_;
};

}  // namespace dtm
