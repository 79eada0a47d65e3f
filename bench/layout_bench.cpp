/*
 * Times building a whole layout message on the simulated platform and, separately, the bare key
 * translations, so the gap between the two figures shows what the rest of the description costs.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "layout/input_layout.h"
#include "layout/key_identifiers.h"
#include "platform/sim/sim_platform.h"

namespace {

// One full layout description of the current source: 48 translations plus the object.
void BM_LayoutDescription(benchmark::State& state) {
    dtm::sim::SimPlatform sim;
    dtm::KeyboardType keyboardType(sim);
    const dtm::platform::InputSource current;
    for (auto _ : state) {
        dtm::Message layout = dtm::inputLayout(sim, keyboardType, 0x20000, current);
        benchmark::DoNotOptimize(layout);
    }
}
BENCHMARK(BM_LayoutDescription);

// The same 48 translations alone, as the floor the description is measured against.
void BM_LayoutBareTranslations(benchmark::State& state) {
    dtm::sim::SimPlatform sim;
    // Layout data and keyboard type are fetched once, before the timed loop, so the floor counts
    // no lookups.
    const auto layout = sim.unicodeKeyLayoutData(sim.copyCurrentKeyboardLayoutInputSource());
    const std::uint8_t keyboardType = sim.currentKeyboardType();
    for (auto _ : state) {
        for (const dtm::LabelSlot& slot : dtm::labelSlots(false)) {
            // A slot with a fixed caption needs no translation.
            if (slot.fixed) continue;
            // Fresh for each slot, so no dead key state carries over into the next translation.
            std::array<char16_t, 16> buffer{};
            std::uint32_t deadKeyState = 0;
            std::size_t length = 0;
            const int status = sim.keyTranslate(
                layout, slot.code, dtm::platform::KeyAction::display, 2, keyboardType,
                dtm::platform::keyTranslateNoDeadKeysMask, deadKeyState, buffer, length);
            benchmark::DoNotOptimize(status);
            benchmark::DoNotOptimize(buffer);
        }
    }
}
BENCHMARK(BM_LayoutBareTranslations);

}  // namespace
