#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layout/key_identifiers.h"
#include "monitor/message_channel.h"
#include "monitor/typing_monitor.h"
#include "platform/sim/sim_platform.h"
#include "support/string_sink.h"

namespace dtm::testing {

/// Checks one published line: a JSON object that a sorted-keys compact encoder writes back byte
/// for byte (so keys are sorted at every level and the numbers are in canonical form), with no
/// null anywhere.
inline ::testing::AssertionResult isCanonicalStateLine(const std::string& line) {
    const Message parsed = Message::parse(line, nullptr, false);
    if (parsed.is_discarded()) return ::testing::AssertionFailure() << "not JSON: " << line;
    if (!parsed.is_object()) return ::testing::AssertionFailure() << "not an object: " << line;
    if (parsed.dump() != line)
        return ::testing::AssertionFailure() << "not canonical:\n" << line << "\n" << parsed.dump();
    std::vector<const Message*> pending{&parsed};
    while (!pending.empty()) {
        const Message* value = pending.back();
        pending.pop_back();
        if (value->is_null()) return ::testing::AssertionFailure() << "null in " << line;
        if (value->is_structured())
            for (const auto& child : *value)
                pending.push_back(&child);
    }
    return ::testing::AssertionSuccess();
}

/// Every line the sink holds, each checked to be canonical, parsed.
inline std::vector<Message> parsedStates(const StringSink& sink) {
    std::vector<Message> result;
    for (const auto& line : sink.lines()) {
        EXPECT_TRUE(isCanonicalStateLine(line));
        result.push_back(Message::parse(line));
    }
    return result;
}

/// A monitor on the default simulated world (a text editor, frontmost, with its text area
/// focused), writing into a string.
class MonitorTest : public ::testing::Test {
  protected:
    MonitorTest() : scene(sim::buildDefaultWorld(sim)) {}
    ~MonitorTest() override {
        if (monitor) monitor->stop();
    }

    /// Creates the monitor; called by `start()` when not done yet.
    void create(platform::ProcessID excludedPID = 0) {
        monitor = TypingMonitor::create(sim, keyboardType, channel, excludedPID);
    }
    /// The first refresh, as the monitoring mode makes it.
    void start() {
        if (!monitor) create();
        monitor->refresh(nullptr, std::nullopt, false);
    }
    /// A refresh without an event (what the timer, the observer and activations run).
    void refresh() { monitor->refresh(nullptr, std::nullopt, false); }
    /// A key typed into the focused element: the user is typing from now on, so that every
    /// refresh places the anchor on the caret where it can.
    void startTyping() {
        constexpr std::uint16_t keyS = 1;
        sim.keyDown(keyS);
        sim.keyUp(keyS);
    }

    /// Every line written so far, each checked to be canonical JSON, parsed.
    std::vector<Message> states() const { return parsedStates(sink); }
    /// The last line written.
    Message lastState() const {
        const auto all = states();
        if (all.empty()) {
            ADD_FAILURE() << "nothing published";
            return Message::object();
        }
        return all.back();
    }
    std::size_t lineCount() const { return sink.lines().size(); }

    /// A new element of process `pid` with a rectangle and a role.
    sim::SimElement makeField(platform::ProcessID pid, std::string role, platform::Rect frame) {
        auto element = sim.makeElement(pid);
        element.set("AXRole", std::move(role));
        element.set("AXPosition", frame.origin);
        element.set("AXSize", frame.size);
        element.set("AXEnabled", true);
        return element;
    }

    sim::SimPlatform sim;
    sim::DefaultScene scene;
    StringSink sink;
    MessageChannel channel{sink};
    KeyboardType keyboardType{sim};
    std::shared_ptr<TypingMonitor> monitor;
};

inline Message rectJson(double x, double y, double width, double height) {
    return Message{{"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

}  // namespace dtm::testing
