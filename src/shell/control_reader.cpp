/*
 * Turns raw bytes from a descriptor into counted commands for the main loop. The reader's thread
 * feeds each chunk to a parser that carries an unfinished line over to the next chunk, and each
 * match goes to the backlog, whose callbacks act on the monitor and the loop. Destruction waits
 * for the thread, so it completes only once the input has ended.
 */
#include "shell/control_reader.h"

#include <unistd.h>
#include <array>
#include <cerrno>

#include "monitor/typing_monitor.h"

namespace dtm {

void CommandLineParser::feed(std::string_view bytes, const std::function<void()>& onResume) {
    for (const char byte : bytes) {
        if (byte == '\n') {
            if (lineMatches(true)) onResume();
            length_ = 0;
            continue;
        }
        // The buffer holds 7 bytes. A longer line stops counting at 8, which marks it as too long
        // however many bytes follow.
        if (length_ < sizeof head_) head_[length_] = byte;
        if (length_ <= sizeof head_) ++length_;  // saturates one past the kept bytes
    }
}

void CommandLineParser::finish(const std::function<void()>& onResume) {
    if (length_ > 0 && lineMatches(false)) onResume();
    length_ = 0;
}

bool CommandLineParser::lineMatches(bool endedByLineFeed) const {
    // A carriage return is removed only when a line feed follows it.
    std::size_t length = length_;
    if (length > sizeof head_) return false;
    // "resume\r" before a line feed shrinks from 7 to 6 bytes and matches; at the end of input it
    // stays at 7 and does not.
    if (endedByLineFeed && length > 0 && length <= sizeof head_ && head_[length - 1] == '\r')
        --length;
    return std::string_view(head_, length) == command;
}

void readCommands(int fd, const std::function<void()>& onResume) {
    CommandLineParser parser;
    std::array<char, 64 * 1024> buffer;
    while (true) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        parser.feed(std::string_view(buffer.data(), static_cast<std::size_t>(count)), onResume);
    }
    parser.finish(onResume);
}

ControlReader::ControlReader(int fd, platform::MainLoop& mainLoop,
                             std::shared_ptr<TypingMonitor> monitor,
                             std::function<void()> onEndOfInput)
    : backlog_(CommandBacklog::create(
          mainLoop,
          [monitor = std::move(monitor)] {
              monitor->capture.activity.setGlobalPause(false);
              monitor->publishState(false);
          },
          [&mainLoop] { mainLoop.stop(); })),
      thread_([fd, backlog = backlog_, onEndOfInput = std::move(onEndOfInput)] {
          readCommands(fd, [&] { backlog->addResume(); });
          // Runs before the end is queued, so it does not depend on the main loop being open or
          // responsive.
          if (onEndOfInput) onEndOfInput();
          backlog->addEnd();
      }) {}

void ControlReader::start() {
    backlog_->open();
}

ControlReader::~ControlReader() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace dtm
