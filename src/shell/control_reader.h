#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "platform/main_loop.h"
#include "shell/command_backlog.h"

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
/// publishes (each one with its own publication); the end of input stops the main loop. The
/// thread only reads and counts commands; it never touches the monitor itself. Reading starts at
/// once, but nothing is applied before `start()`.
class ControlReader {
  public:
    /// `onEndOfInput` runs on the reader's thread as soon as the input has ended (before the main
    /// loop has seen it).
    ControlReader(int fd, platform::MainLoop& mainLoop, std::shared_ptr<TypingMonitor> monitor,
                  std::function<void()> onEndOfInput = {});
    ControlReader(const ControlReader&) = delete;
    ControlReader& operator=(const ControlReader&) = delete;
    /// Joins the thread; it has ended once the end of input was read.
    ~ControlReader();

    /// Main thread: the commands read so far, and all later ones, go to the main loop.
    void start();

  private:
    std::shared_ptr<CommandBacklog> backlog_;
    std::thread thread_;
};

}  // namespace dtm
