#include <unistd.h>

#include "monitor/message_channel.h"
#include "platform/platform.h"
#include "shell/exit_deadline.h"
#include "shell/standard_streams.h"
#include "shell/typing_monitor_main.h"

namespace {

/// How long the process may take to end once its command input has ended.
constexpr double exitDeadlineSeconds = 1.5;
constexpr int exitAfterEndOfInput = 0;

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a descriptor or a library gets a chance to print.
    dtm::openClosedStandardDescriptors();
    dtm::silenceStandardError();
    try {
        // Outlives everything below, the platform's teardown included.
        dtm::ExitDeadline exitDeadline(exitDeadlineSeconds, exitAfterEndOfInput);
        const dtm::Arguments arguments(argc, argv);
        auto platform = dtm::platform::makePlatform(dtm::TypingMonitorMain::modeOf(arguments));
        dtm::FileDescriptorSink standardOutput(STDOUT_FILENO);
        dtm::MessageChannel channel(standardOutput);
        const dtm::ProcessContext context{arguments, *platform, channel, STDIN_FILENO,
                                          &exitDeadline};
        return dtm::TypingMonitorMain::main(context);
    } catch (...) {
        // Nothing is ever written to standard error; a failure that escapes every mode (memory
        // exhaustion, a platform that cannot start) ends the process with the failure status.
        return 1;
    }
}
