/*
 * Maps the arguments to a mode and runs it, passing its result on as the exit status. The process
 * entry also calls modeOf to create the platform, so the platform and the mode that runs follow
 * the same rule. The pointer mode lives here: it validates two coordinates before it touches the
 * pointer, then reports the outcome on the channel.
 */
#include "shell/typing_monitor_main.h"

#include "shell/coordinate.h"
#include "shell/diagnostic_mode.h"
#include "shell/monitoring_mode.h"

namespace dtm {
namespace {

constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;
// Returned for missing, malformed or out-of-range coordinates, before anything is moved or sent.
constexpr int exitUsage = 2;

}  // namespace

platform::Purpose TypingMonitorMain::modeOf(const Arguments& arguments) {
    if (arguments.has("--position-pointer")) return platform::Purpose::positionPointer;
    if (arguments.has("--diagnose")) return platform::Purpose::diagnose;
    return platform::Purpose::monitor;
}

int TypingMonitorMain::main(const ProcessContext& context) {
    switch (modeOf(context.arguments)) {
        case platform::Purpose::positionPointer:
            return runPointerMode(context);
        case platform::Purpose::diagnose:
            return runDiagnosticMode(context);
        case platform::Purpose::monitor:
            break;
    }
    return runMonitoringMode(context);
}

int TypingMonitorMain::runPointerMode(const ProcessContext& context) {
    // Values are taken by position, so "-5" is read as a coordinate and not as an option.
    const auto xText = context.arguments.value("--position-pointer", 1);
    const auto yText = context.arguments.value("--position-pointer", 2);
    if (!xText || !yText) return exitUsage;
    const auto x = parseCoordinate(*xText);
    const auto y = parseCoordinate(*yText);
    if (!x || !y || !isCoordinateInRange(*x) || !isCoordinateInRange(*y)) return exitUsage;

    auto& events = context.platform.events();
    const platform::Point target{*x, *y};
    const bool positioned = events.warpMouseCursorPosition(target) == 0;
    // Read after the move, so the report reflects where the pointer is; the requested point is
    // used only when no location is available.
    const platform::Point reported = events.pointerLocation().value_or(target);

    Message report = Message::object();
    report["positioned"] = positioned;
    report["x"] = reported.x;
    report["y"] = reported.y;
    context.channel.send(report);
    return positioned ? exitSuccess : exitFailure;
}

}  // namespace dtm
