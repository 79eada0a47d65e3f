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
    monitor->activity.setGlobalPause(context.arguments.has("--paused"));

    auto& workspace = platform.workspace();
    const platform::ActivationObservation activation =
        workspace.addActivationObserver([weak = std::weak_ptr<TypingMonitor>(monitor)] {
            // Which application became active is not read: the refresh finds it itself.
            if (const auto strong = weak.lock()) strong->refresh(nullptr, std::nullopt, false);
        });

    monitor->refresh(nullptr, std::nullopt, false);

    {
        // Commands are handled only after the first refresh; the reader's thread has ended by
        // the time the main loop returns, since only the end of input stops it.
        ControlReader reader(context.commandInput, platform.mainLoop(), monitor);
        platform.mainLoop().run();
    }

    workspace.removeActivationObserver(activation);
    monitor->stop();
    return 0;
}

}  // namespace dtm
