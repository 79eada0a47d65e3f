#include "shell/monitoring_mode.h"

#include "layout/key_identifiers.h"
#include "monitor/typing_monitor.h"
#include "shell/control_reader.h"
#include "shell/process_id.h"

namespace dtm {

int runMonitoringMode(const ProcessContext& context) {
    auto& platform = context.platform;
    KeyboardType keyboardType(platform.keyboard());

    const platform::ProcessID excludedPID =
        parseProcessID(context.arguments.value("--exclude-pid"));
    const auto monitor =
        TypingMonitor::create(platform, keyboardType, context.channel, excludedPID);
    // Set in both cases, before anything can publish.
    monitor->capture.activity.setGlobalPause(context.arguments.has("--paused"));

    auto& workspace = platform.workspace();
    const platform::ActivationObservation activation =
        workspace.addActivationObserver([weak = std::weak_ptr<TypingMonitor>(monitor)] {
            // Which application became active is not read: the refresh finds it itself.
            if (const auto strong = weak.lock()) strong->refresh(nullptr, std::nullopt, false);
        });

    // The reader starts before the first refresh, so that the end of input is noticed whatever
    // the start-up is waiting for; the commands it reads are applied only after that refresh.
    {
        ControlReader reader(context.commandInput, platform.mainLoop(), monitor, [&context] {
            if (context.exitDeadline) context.exitDeadline->arm();
        });
        monitor->refresh(nullptr, std::nullopt, false);
        reader.start();
        // The reader's thread has ended by the time the main loop returns, since only the end
        // of input stops it.
        platform.mainLoop().run();
    }

    workspace.removeActivationObserver(activation);
    monitor->stop();
    return 0;
}

}  // namespace dtm
