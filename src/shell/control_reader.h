#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "platform/main_loop.h"

namespace dtm {

class TypingMonitor;

/// Splits command input into lines and recognises the one command, "resume". A line ends at a
/// line feed, which is removed together with a carriage return directly before it; a last line
/// without a line feed counts when the input ends. A line matches only when it is exactly the
/// command word. Lines may be of any length: only as many bytes as the command word needs are
/// kept, so a huge line costs no memory.
class CommandLineParser {
  public:
    /// Feeds bytes; calls `onResume` for every complete "resume" line among them.
    void feed(std::string_view bytes, const std::function<void()>& onResume);
    /// The input has ended: a pending last line is judged as it stands.
    void finish(const std::function<void()>& onResume);

  private:
    static constexpr std::string_view command = "resume";
    bool lineMatches(bool endedByLineFeed) const;

    /// The first bytes of the current line (one more than the command, for a carriage return).
    char head_[command.size() + 1] = {};
    std::size_t length_ = 0;
};

/// Reads command lines from a descriptor until the input ends (a read error counts as the end),
/// calling `onResume` for every "resume" line in order. Interrupted reads are resumed.
void readCommands(int fd, const std::function<void()>& onResume);

/// The control channel: a thread that reads commands from the command input and hands their
/// effect to the main loop, in the order they were read. "resume" lifts the global pause and
/// publishes; the end of input stops the main loop. The thread only reads and posts; it never
/// touches the monitor itself.
class ControlReader {
  public:
    ControlReader(int fd, platform::MainLoop& mainLoop, std::shared_ptr<TypingMonitor> monitor);
    ControlReader(const ControlReader&) = delete;
    ControlReader& operator=(const ControlReader&) = delete;
    /// Joins the thread; it has ended once the end of input was read.
    ~ControlReader();

  private:
    std::thread thread_;
};

}  // namespace dtm
