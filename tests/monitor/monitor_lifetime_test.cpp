#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "layout/key_identifiers.h"
#include "monitor/message_channel.h"
#include "monitor/typing_monitor.h"
#include "platform/sim/sim_platform.h"

namespace dtm::testing {
namespace {

constexpr std::uint16_t keyA = 0, tabKey = 48;

/// A host that, at the next line it reads, runs an action once (here: lets the monitor go).
class ActingSink final : public ByteSink {
  public:
    void write(std::string_view) override {
        ++lines;
        if (atNextLine) std::exchange(atNextLine, {})();
    }

    std::function<void()> atNextLine;
    int lines = 0;
};

/// The monitor's only strong reference goes while a callback's refresh publishes: the callback
/// must hold the monitor until it returns, since the part that received it still works after
/// the refresh (a focus-moving key notes that the focus may move). The monitor goes when the
/// callback returns.
class MonitorLifetime : public ::testing::Test {
  protected:
    MonitorLifetime() : scene(sim::buildDefaultWorld(sim)) {
        monitor->refresh(nullptr, std::nullopt, false);
    }
    ~MonitorLifetime() override {
        if (monitor) monitor->stop();
    }

    /// At the next published line the host stops the monitor and drops it.
    void releaseAtNextLine() {
        sink.atNextLine = [this] {
            watch = monitor;
            monitor->stop();
            monitor.reset();
            heldByTheCallback = !watch.expired();
        };
    }

    sim::SimPlatform sim;
    sim::DefaultScene scene;
    ActingSink sink;
    MessageChannel channel{sink};
    KeyboardType keyboardType{sim};
    std::shared_ptr<TypingMonitor> monitor = TypingMonitor::create(sim, keyboardType, channel, 0);
    std::weak_ptr<TypingMonitor> watch;
    bool heldByTheCallback = false;
};

TEST_F(MonitorLifetime, ReleasedWhileATapEventIsHandled) {
    sim.keyDown(keyA);
    const int lines = sink.lines;
    releaseAtNextLine();
    sim.keyDown(tabKey);  // published ("pressed" grows), then noted as moving the focus
    EXPECT_EQ(sink.lines, lines + 1);
    EXPECT_FALSE(monitor);
    EXPECT_TRUE(heldByTheCallback);
    EXPECT_TRUE(watch.expired()) << "the monitor goes once the callback returns";
    EXPECT_FALSE(sim.tapState().exists);
}

TEST_F(MonitorLifetime, ReleasedWhileTheFocusObserverIsHandled) {
    sim.keyDown(keyA);
    const int lines = sink.lines;
    auto other = sim.makeElement(sim::DefaultScene::editorPid);
    other.set("AXRole", std::string("AXTextField"));
    releaseAtNextLine();
    sim.focus(sim::DefaultScene::editorPid, other);  // typing ends: published at once
    EXPECT_EQ(sink.lines, lines + 1);
    EXPECT_TRUE(heldByTheCallback);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(sim.activeObserverCount(sim::DefaultScene::editorPid), 0u);
}

}  // namespace
}  // namespace dtm::testing
