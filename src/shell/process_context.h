#pragma once

#include "monitor/message_channel.h"
#include "platform/platform.h"
#include "shell/arguments.h"
#include "shell/exit_deadline.h"

namespace dtm {

/// What every mode of the process works with: its arguments, the platform, the channel to the
/// host and the descriptor commands arrive on.
struct ProcessContext {
    const Arguments& arguments;
    platform::Platform& platform;
    MessageChannel& channel;
    int commandInput = 0;
    /// Armed at the end of the command input, so that the process ends in bounded time even
    /// when the orderly shutdown cannot finish; none in tests.
    ExitDeadline* exitDeadline = nullptr;
};

}  // namespace dtm
