#include "shell/diagnostic_mode.h"

#include <cstdint>

#include "layout/input_layout.h"
#include "layout/key_identifiers.h"

namespace dtm {
namespace {

constexpr int exitSuccess = 0;
constexpr int exitSourceUnavailable = 1;

/// The modifier flags named on the command line, each counted once.
std::uint64_t requestedFlags(const Arguments& arguments) {
    std::uint64_t flags = 0;
    if (arguments.has("--shift")) flags |= 0x20000;
    if (arguments.has("--option")) flags |= 0x80000;
    if (arguments.has("--caps")) flags |= 0x10000;
    return flags;
}

}  // namespace

int runDiagnosticMode(const ProcessContext& context) {
    auto& platform = context.platform;
    auto& keyboard = platform.keyboard();

    // The value after the first "--source" is taken as an identifier whatever it looks like;
    // "--source" with nothing after it describes the current source.
    platform::InputSource selectedSource;
    if (const auto sourceID = context.arguments.value("--source")) {
        const auto sources = keyboard.createInputSourceList(*sourceID, true);
        if (!sources || sources->empty() || !sources->front()) {
            context.channel.send(Message{{"error", "Input source unavailable"}});
            return exitSourceUnavailable;
        }
        selectedSource = sources->front();
    }
    const std::uint64_t flags = requestedFlags(context.arguments);

    // Read in this order: permissions, secure input, keyboard type, then the layout.
    KeyboardType keyboardType(keyboard);
    Message report = Message::object();
    report["accessibility"] = platform.accessibility().isProcessTrusted();
    report["inputMonitoring"] = platform.events().preflightListenEventAccess();
    report["secure"] = platform.events().isSecureEventInputEnabled();
    report["keyboardType"] = keyboardType.value();
    report["isoKeyboard"] = keyboardType.isISOKeyboard();
    report["layout"] = inputLayout(keyboard, keyboardType, flags, selectedSource);
    context.channel.send(report);
    return exitSuccess;
}

}  // namespace dtm
