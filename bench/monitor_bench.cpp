#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "layout/key_identifiers.h"
#include "monitor/message_channel.h"
#include "monitor/typing_monitor.h"
#include "platform/sim/sim_platform.h"

// Every allocation of this executable is counted, so that a benchmark can report how many its
// loop makes. The replacements pair malloc with free; the compiler, seeing both inlined into
// the benchmark registrations, cannot tell that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<std::size_t> allocationCount{0};
}  // namespace

void* operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

class NullSink final : public dtm::ByteSink {
  public:
    void write(std::string_view frame) override { benchmark::DoNotOptimize(frame.data()); }
};

/// A started monitor on the default world: the text editor's text area has the focus.
struct RunningMonitor {
    RunningMonitor() {
        dtm::sim::buildDefaultWorld(sim);
        monitor->refresh(nullptr, std::nullopt, false);
    }
    ~RunningMonitor() { monitor->stop(); }

    dtm::sim::SimPlatform sim;
    NullSink sink;
    dtm::MessageChannel channel{sink};
    dtm::KeyboardType keyboardType{sim};
    std::shared_ptr<dtm::TypingMonitor> monitor =
        dtm::TypingMonitor::create(sim, keyboardType, channel, 0);
};

void reportAllocations(benchmark::State& state, std::size_t before) {
    const auto made = allocationCount.load(std::memory_order_relaxed) - before;
    state.counters["allocs/op"] =
        benchmark::Counter(static_cast<double>(made) / static_cast<double>(state.iterations()));
}

// One key-down event through the tap callback, the refresh cycle (permissions, layout check,
// focus resolution, key tracking) and the publication of a changed state line. The two keys
// take turns, each released without an event before the other goes down, so every event
// changes "pressed" and is written.
void BM_KeyDownEvent(benchmark::State& state) {
    RunningMonitor world;
    constexpr std::uint16_t keys[] = {0, 1};
    std::size_t turn = 0;
    world.sim.keyDown(keys[1]);
    const auto before = allocationCount.load(std::memory_order_relaxed);
    for (auto _ : state) {
        world.sim.setKeyState(keys[(turn + 1) % 2], false);
        world.sim.keyDown(keys[turn % 2]);
        ++turn;
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_KeyDownEvent);

// A forced heartbeat: the state message is built, encoded and written though nothing changed.
void BM_HeartbeatPublication(benchmark::State& state) {
    RunningMonitor world;
    const auto before = allocationCount.load(std::memory_order_relaxed);
    for (auto _ : state)
        world.monitor->publishState(true);
    reportAllocations(state, before);
}
BENCHMARK(BM_HeartbeatPublication);

}  // namespace
