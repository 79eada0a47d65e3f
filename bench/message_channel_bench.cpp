#include <benchmark/benchmark.h>

#include <string>

#include "layout/key_identifiers.h"
#include "monitor/message_channel.h"
#include "protocol/state_encoding.h"

namespace {

/// A layout object with the caption of every one of the 65 key identifiers.
dtm::Message fullLayout() {
    dtm::Message labels = dtm::Message::object();
    for (const auto& slot : dtm::labelSlots(false)) {
        labels[std::string(slot.identifier)] = slot.fixed ? std::string(*slot.fixed) : "\u00e4";
    }
    return {{"available", true},
            {"id", "com.apple.keylayout.German"},
            {"labels", labels},
            {"layoutID", "com.apple.keylayout.German"},
            {"name", "German"}};
}

/// A state-sized message: the nine keys that are always present, the layout among them.
dtm::Message stateSizedMessage() {
    return {{"type", "state"},
            {"accessibility", true},
            {"inputMonitoring", true},
            {"monitoring", true},
            {"secure", false},
            {"visible", true},
            {"globallyPaused", false},
            {"layout", fullLayout()},
            {"pressed", dtm::Message::array({"a", "shiftLeft"})}};
}

/// The general encoder every message can take: compact, keys sorted at every level.
void BM_EncodeStateSizedMessage(benchmark::State& state) {
    const dtm::Message message = stateSizedMessage();
    for (auto _ : state) {
        auto encoded = dtm::encodeMessage(message);
        benchmark::DoNotOptimize(encoded);
    }
}
BENCHMARK(BM_EncodeStateSizedMessage);

/// What publication does instead: the layout encoded once, spliced into each state's bytes.
void BM_EncodeStateWithSplicedLayout(benchmark::State& state) {
    const std::string layoutBytes = *dtm::encodeMessage(fullLayout());
    const std::string_view pressed[] = {"a", "shiftLeft"};
    const dtm::RectObject anchor{150, 210, 1, 18};
    dtm::StateContent content;
    content.accessibility = content.inputMonitoring = content.monitoring = content.visible = true;
    content.layoutBytes = layoutBytes;
    content.pressed = pressed;
    content.anchor = &anchor;
    content.anchorKind = "caret";
    content.focusID = 3;
    std::string out;
    for (auto _ : state) {
        dtm::encodeState(content, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EncodeStateWithSplicedLayout);

}  // namespace
