/*
 * Runs the whole monitoring mode on a simulated world and checks what it publishes, what it
 * observes and what it leaves behind. A pipe stands in for the command input, and closing its
 * write end is what lets a run finish. Checks on the running mode go into an idle action, since
 * run() returns only after shutdown. Published states are read back from the sink afterwards.
 */
#include "shell/monitoring_mode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "monitor/monitor_fixture.h"
#include "platform/sim/sim_platform.h"
#include "support/string_sink.h"

namespace dtm::testing {
namespace {

using sim::DefaultScene;

/// The monitoring mode on the default world, its command input a pipe that the test writes.
class MonitoringMode : public ::testing::Test {
  protected:
    // The world has to be built before the mode starts. A fatal assertion is not allowed in a
    // constructor, so a failed pipe is only recorded.
    MonitoringMode() {
        sim::buildDefaultWorld(sim);
        if (::pipe(pipe_) != 0) ADD_FAILURE() << "pipe";
    }
    ~MonitoringMode() override {
        closeInput();
        ::close(pipe_[0]);
    }

    // Called before run(), when nothing reads the pipe yet, so the text has to fit in the pipe's
    // buffer.
    void writeInput(const std::string& text) {
        ASSERT_EQ(::write(pipe_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // The reader sees end of input once this end is closed. Setting -1 makes a second call
    // harmless, which the destructor needs because most tests have already closed it.
    void closeInput() {
        if (pipe_[1] >= 0) ::close(pipe_[1]);
        pipe_[1] = -1;
    }
    /// Runs the mode to its end; `whileRunning` runs once on the main loop after start-up.
    int run(std::vector<std::string> arguments, std::function<void()> whileRunning = {}) {
        arguments.insert(arguments.begin(), "DorvanTypingMonitor");
        const Arguments parsed(std::move(arguments));
        if (whileRunning) {
            // The idle action can be called repeatedly during a run; the done flag, kept in the
            // mutable lambda, limits the test's action to one call.
            sim.setIdleAction([this, action = std::move(whileRunning), done = false]() mutable {
                if (done) return;
                done = true;
                action();
            });
        }
        const ProcessContext context{parsed, sim, channel, pipe_[0]};
        return runMonitoringMode(context);
    }
    std::vector<Message> states() const { return parsedStates(sink); }

    sim::SimPlatform sim;
    StringSink sink;
    // Declared after sink because it writes to it: members are built in this order and destroyed
    // in reverse.
    MessageChannel channel{sink};

  private:
    int pipe_[2] = {-1, -1};
};

TEST_F(MonitoringMode, InputAlreadyEndedStartsUpPublishesOnceAndShutsDownInOrder) {
    closeInput();
    EXPECT_EQ(run({}), 0);
    const auto lines = states();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["globallyPaused"], false);
    // Read after the mode has returned, so an observer, timer or event tap that shutdown left
    // registered would show here.
    EXPECT_EQ(sim.activationObserverCount(), 0u);
    EXPECT_EQ(sim.timerCount(), 0u);
    EXPECT_FALSE(sim.tapState().exists);
    EXPECT_EQ(sim.activeObserverCount(DefaultScene::editorPid), 0u);
}

TEST_F(MonitoringMode, ResumeLinesReadBeforeTheEndAreAllApplied) {
    // The lines vary in case, leading space and line ending, and the last one is ended by the
    // close instead of a line feed.
    writeInput("Resume\n resume\nresume\r\n\nresume");
    closeInput();
    EXPECT_EQ(run({"--paused"}), 0);
    const auto lines = states();
    ASSERT_EQ(lines.size(), 2u) << "the second resume repeats an identical state";
    EXPECT_EQ(lines[0]["globallyPaused"], true);
    EXPECT_EQ(lines[1]["globallyPaused"], false);
}

TEST_F(MonitoringMode, EveryActivationRefreshesOnceWhileRunning) {
    auto textArea = *sim.focusedElement(DefaultScene::editorPid);
    // Stays -1, and fails the check below, if the idle action never runs.
    int refreshes = -1;
    EXPECT_EQ(run({},
                  [&] {
                      // Taking the difference leaves out role requests made during start-up.
                      // Reading it straight after the posts also requires each refresh to happen
                      // at once, with none merged.
                      const int before = textArea.requestCount("AXRole");
                      for (int i = 0; i < 3; ++i)
                          sim.postActivationNotification();
                      refreshes = textArea.requestCount("AXRole") - before;
                      closeInput();
                  }),
              0);
    EXPECT_EQ(refreshes, 3);
}

TEST_F(MonitoringMode, ExcludePidAndPausedOptions) {
    struct Case {
        std::vector<std::string> arguments;
        bool observed;
        bool paused;
    };
    // A value that is not a process id excludes nothing, so "4242x" leaves the editor observed.
    // "--paused" after "--exclude-pid" is such a value and still counts as a flag.
    const Case cases[] = {
        {{}, true, false},
        {{"--exclude-pid", "4242"}, false, false},
        {{"--exclude-pid", "+4242"}, false, false},
        {{"--exclude-pid", "4242x"}, true, false},
        {{"--exclude-pid", "--paused"}, true, true},
        {{"--paused", "--exclude-pid", "4242", "--shift"}, false, true},
        {{"--exclude-pid"}, true, false},
    };
    for (const auto& [arguments, observed, paused] : cases) {
        std::string name;
        for (const auto& argument : arguments)
            name += argument + " ";
        // Each row gets its own world, pipe and sink, so no idle action or output reaches the
        // next.
        sim::SimPlatform world;
        sim::buildDefaultWorld(world);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        StringSink output;
        MessageChannel out(output);
        std::vector<std::string> argv{"DorvanTypingMonitor"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const Arguments parsed(argv);
        // Neither expected count is 99, so an idle action that never ran is noticed.
        std::size_t observers = 99;
        world.setIdleAction([&] {
            if (fds[1] < 0) return;
            // Has to be counted before the input closes, since shutdown removes the observers.
            observers = world.activeObserverCount(DefaultScene::editorPid);
            ::close(fds[1]);
            fds[1] = -1;
        });
        EXPECT_EQ(runMonitoringMode(ProcessContext{parsed, world, out, fds[0]}), 0) << name;
        ::close(fds[0]);
        EXPECT_EQ(observers, observed ? 1u : 0u) << name;
        const auto lines = output.lines();
        ASSERT_FALSE(lines.empty()) << name;
        EXPECT_EQ(Message::parse(lines.front())["globallyPaused"], paused) << name;
    }
}

}  // namespace
}  // namespace dtm::testing
