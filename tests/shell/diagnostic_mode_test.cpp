/*
 * Runs the diagnostic mode against a simulated platform and checks its exit code and the single
 * JSON line it writes. Each test shapes the simulated world first, calls run() with options, then
 * reads the result through report() or compares the raw text. The world and the sink persist
 * between runs in one test, so output has to be cleared before a second run is read. A probe
 * layout makes the modifier options visible as key labels.
 */
#include "shell/diagnostic_mode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/sim_platform.h"
#include "support/string_sink.h"

namespace dtm {
namespace {

using sim::catalogue::usID;

// Holds the simulated platform and the sink that run() and report() share. The test framework
// builds a new fixture for each test, so installed sources and scenes do not carry over to the
// next one.
class DiagnosticModeTest : public ::testing::Test {
  protected:
    /// Runs the mode with these arguments after the program path and "--diagnose".
    int run(std::vector<std::string> extra) {
        std::vector<std::string> all = {"DorvanTypingMonitor", "--diagnose"};
        all.insert(all.end(), extra.begin(), extra.end());
        const Arguments arguments(std::move(all));
        MessageChannel channel(sink);
        const ProcessContext context{arguments, sim, channel};
        return runDiagnosticMode(context);
    }

    /// The one line written, parsed strictly.
    nlohmann::json report() const {
        const auto lines = sink.lines();
        // A fatal assertion cannot be used in a function that returns a value, so this one only
        // records the failure and the empty case is handled at the return.
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_EQ(sink.text.back(), '\n');
        return lines.empty() ? nlohmann::json() : nlohmann::json::parse(lines.front());
    }

    /// Installs a source whose "a" key names the modifier state it was translated under.
    void installProbe(std::string id) {
        auto probe = std::make_shared<sim::SimKeyLayout>();
        // The states are the sums of the bits 2, 4 and 8, with bit 0 never set. State 6, for
        // example, gives 'a' + 6, so the label is "mg".
        for (const std::uint32_t state : {0u, 2u, 4u, 6u, 8u, 10u, 12u, 14u})
            probe->setText(0, state, u"m" + std::u16string(1, u'a' + state));
        sim::InputSourceSpec description;
        description.id = std::move(id);
        description.localizedName = "Probe";
        description.layout = probe;
        sim.addInputSource(std::move(description));
    }

    // Builds the same label as installProbe() does for a state, so 14 gives "mo". The two formulas
    // have to change together.
    static std::string stateLabel(std::uint32_t state) {
        return std::string("m") + char('a' + state);
    }

    sim::SimPlatform sim;
    testing::StringSink sink;
};

TEST_F(DiagnosticModeTest, ReportsPermissionsKeyboardAndTheCurrentLayout) {
    sim::applyScene(sim, "no-accessibility, secure-input, iso-keyboard");
    EXPECT_EQ(run({"--source"}), 0);  // "--source" last: the current source, no error
    // A run without output yields a null value here, so the test stops before indexing it.
    const auto r = report();
    ASSERT_TRUE(r.is_object());
    // The six keys checked below are the whole report; adding a top-level key means updating this
    // count.
    EXPECT_EQ(r.size(), 6u);
    EXPECT_EQ(r["accessibility"], false);
    EXPECT_EQ(r["inputMonitoring"], true);
    EXPECT_EQ(r["secure"], true);
    EXPECT_EQ(r["keyboardType"], sim::keyboard_type::iso);
    EXPECT_EQ(r["isoKeyboard"], true);
    EXPECT_EQ(r["layout"]["id"], usID);
    EXPECT_EQ(r["layout"]["layoutID"], usID);
    EXPECT_EQ(r["layout"]["available"], true);
    EXPECT_EQ(r["layout"]["labels"]["a"], "a");
    EXPECT_EQ(r["layout"]["labels"]["backquote"], "\u00A7");  // code 10 on an ISO keyboard
}

TEST_F(DiagnosticModeTest, DefaultWorldReport) {
    // Options that belong to the monitoring mode leave the exit code and the report unaffected.
    EXPECT_EQ(run({"--paused", "--exclude-pid", "7"}), 0);
    const auto r = report();
    EXPECT_EQ(r["accessibility"], true);
    EXPECT_EQ(r["inputMonitoring"], true);
    EXPECT_EQ(r["secure"], false);
    EXPECT_EQ(r["keyboardType"], sim::keyboard_type::ansi);
    EXPECT_EQ(r["isoKeyboard"], false);
    // With the ANSI keyboard the section sign is the isoIntl label, while the ISO report above has
    // it under backquote.
    EXPECT_EQ(r["layout"]["labels"]["isoIntl"], "\u00A7");
}

TEST_F(DiagnosticModeTest, UnknownSourceIsAnError) {
    EXPECT_EQ(run({"--source", "com.example.none", "--shift"}), 1);
    EXPECT_EQ(sink.text, "{\"error\":\"Input source unavailable\"}\n");

    sink.clear();
    // With failing source lists, even the source reported as current above cannot be looked up by
    // name, and the error is the same.
    sim.setSourceListsFail(true);
    EXPECT_EQ(run({"--source", std::string(usID)}), 1);
    EXPECT_EQ(sink.text, "{\"error\":\"Input source unavailable\"}\n");
}

TEST_F(DiagnosticModeTest, SourceValueIsTakenWhateverItLooksLike) {
    // Without a source of that name "--shift" is not found...
    EXPECT_EQ(run({"--source", "--shift"}), 1);
    EXPECT_EQ(sink.text, "{\"error\":\"Input source unavailable\"}\n");

    // ...and with one it is described, with shift applied as well.
    sink.clear();
    // One argument now serves twice: as the value of "--source" and as the shift flag, hence state
    // 2 and the label "mc".
    installProbe("--shift");
    EXPECT_EQ(run({"--source", "--shift"}), 0);
    const auto r = report();
    EXPECT_EQ(r["layout"]["id"], "--shift");
    EXPECT_EQ(r["layout"]["labels"]["a"], stateLabel(2));
}

TEST_F(DiagnosticModeTest, ModifierOptionsFormTheFlagWord) {
    installProbe("test.probe");
    struct Case {
        std::vector<std::string> options;
        std::uint32_t state;
    };
    // Shift adds 2, caps 4 and option 8, in whatever order they come: 2 + 4 = 6 and 2 + 4 + 8 =
    // 14. A repeated option sets its bit again without adding or toggling, so option twice stays
    // 8. Other spellings set nothing.
    const Case cases[] = {
        {{}, 0},
        {{"--shift", "--caps"}, 6},               // 0x30000
        {{"--caps", "--option", "--shift"}, 14},  // 0xB0000
        {{"--option", "--option"}, 8},
        {{"--caps", "--caps", "--caps"}, 4},
        {{"--Shift", "-shift", "--shift=1"}, 0},
    };
    for (const Case& c : cases) {
        // report() expects exactly one line, so the output of the previous row has to go.
        sink.clear();
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(),
                         {"--source", "test.probe", "--source", std::string(usID)});
        EXPECT_EQ(run(arguments), 0);
        const auto r = report();
        EXPECT_EQ(r["layout"]["id"], "test.probe");  // the first "--source" counts
        EXPECT_EQ(r["layout"]["labels"]["a"], stateLabel(c.state)) << c.state;
    }
}

TEST_F(DiagnosticModeTest, DisabledInstalledSourceIsFound) {
    // The id tells the requested source from the current one, which would be reported as usID.
    EXPECT_EQ(run({"--source", std::string(sim::catalogue::dvorakID)}), 0);
    const auto r = report();
    EXPECT_EQ(r["layout"]["id"], sim::catalogue::dvorakID);
    EXPECT_EQ(r["layout"]["name"], sim::catalogue::dvorakName);
    EXPECT_EQ(r["layout"]["available"], true);
}

TEST_F(DiagnosticModeTest, InputMethodIsDescribedWithTheCurrentLayout) {
    // Without a current layout to borrow, the input method is still named and the run succeeds,
    // but no layout is available.
    sim::applyScene(sim, "no-input-source");
    EXPECT_EQ(run({"--source", std::string(sim::catalogue::romajiID)}), 0);
    const auto r = report();
    EXPECT_EQ(r["layout"]["id"], sim::catalogue::romajiID);
    EXPECT_EQ(r["layout"]["layoutID"], "");
    EXPECT_EQ(r["layout"]["available"], false);
}

}  // namespace
}  // namespace dtm
