#pragma once

#include "monitor/message_channel.h"
#include "platform/platform.h"
#include "shell/arguments.h"

namespace dtm {

/// What every mode of the process works with: its arguments, the platform, the channel to the
/// host and the descriptor commands arrive on.
struct ProcessContext {
    const Arguments& arguments;
    platform::Platform& platform;
    MessageChannel& channel;
    int commandInput = 0;
};

}  // namespace dtm
