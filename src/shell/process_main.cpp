#include <unistd.h>

#include "monitor/message_channel.h"
#include "platform/platform.h"
#include "shell/typing_monitor_main.h"

int main(int argc, char** argv) {
    try {
        const dtm::Arguments arguments(argc, argv);
        auto platform = dtm::platform::makePlatform();
        dtm::FileDescriptorSink standardOutput(STDOUT_FILENO);
        dtm::MessageChannel channel(standardOutput);
        const dtm::ProcessContext context{arguments, *platform, channel, STDIN_FILENO};
        return dtm::TypingMonitorMain::main(context);
    } catch (...) {
        // Nothing is ever written to standard error; a failure that escapes every mode (memory
        // exhaustion, a platform that cannot start) ends the process with the failure status.
        return 1;
    }
}
