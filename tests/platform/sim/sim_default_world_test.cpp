/*
 * Checks the ready-made simulated world and the words that alter it. buildDefaultWorld fills a
 * simulator with a focused text editor, and applyScene then changes the same simulator from a
 * comma-separated list. Results are read back through the ordinary platform calls. Scenes add up:
 * a later call keeps earlier changes unless it replaces them.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

namespace dtm::sim {
namespace {

using platform::AttributeValue;

TEST(SimDefaultWorld, TheTextEditorIsFrontmostAndFocusedWithACaret) {
    SimPlatform sim;
    const DefaultScene scene = buildDefaultWorld(sim);

    EXPECT_EQ(sim.frontmostApplicationPID(), 4242);
    EXPECT_EQ(sim.bundleIdentifier(4242), "com.example.TextEditor");
    // Follows the path a client takes, from the system-wide element to the focused application and
    // on to its focused element.
    const auto app = sim.copyAttributeValue(sim.createSystemWide(), "AXFocusedApplication");
    ASSERT_TRUE(app);
    const auto* appElement = std::get_if<platform::Element>(&*app);
    ASSERT_TRUE(appElement != nullptr);
    EXPECT_EQ(sim.getPid(*appElement), 4242);

    const auto focused = sim.copyAttributeValue(*appElement, "AXFocusedUIElement");
    ASSERT_TRUE(focused);
    const auto& element = std::get<platform::Element>(*focused);
    EXPECT_TRUE(scene.textArea.refersTo(element));
    EXPECT_EQ(sim.copyAttributeValue(element, "AXRole"), AttributeValue(std::string("AXTextArea")));
    EXPECT_TRUE(sim.isAttributeSettable(element, "AXValue"));
    // A range of length 0 is a caret, here at offset 5, and its bounds below have a height but no
    // width.
    EXPECT_EQ(sim.copyAttributeValue(element, "AXSelectedTextRange"),
              AttributeValue(platform::Range{5, 0}));
    EXPECT_EQ(
        sim.copyParameterizedAttributeValue(element, "AXBoundsForRange", platform::Range{5, 0}),
        AttributeValue(platform::Rect{{150, 210}, {0, 18}}));
    EXPECT_EQ(sim.currentProcessID(), 100);
    EXPECT_EQ(sim.pointerLocation(), (platform::Point{0, 0}));
}

TEST(SimDefaultWorld, SceneWordsAdjustTheWorld) {
    SimPlatform sim;
    buildDefaultWorld(sim);
    // Spaces around words are ignored, and an unknown word does not stop the ones after it, as the
    // final romaji shows.
    applyScene(sim,
               " warp-fails,pointer-unreadable,no-accessibility, no-input-monitoring ,"
               "secure-input,iso-keyboard,unknown-word,romaji");
    // Zero means success for a warp, so any other result is the failure asked for.
    EXPECT_NE(sim.warpMouseCursorPosition({1, 1}), 0);
    EXPECT_FALSE(sim.pointerLocation());
    EXPECT_FALSE(sim.isProcessTrusted());
    EXPECT_FALSE(sim.preflightListenEventAccess());
    EXPECT_TRUE(sim.isSecureEventInputEnabled());
    EXPECT_EQ(sim.currentKeyboardType(), 41);
    EXPECT_EQ(sim.inputSourceID(sim.copyCurrentKeyboardInputSource()), catalogue::romajiID);
    // The input source and its keyboard layout can differ: romaji input runs on the US layout,
    // whereas german below answers both queries.
    EXPECT_EQ(sim.inputSourceID(sim.copyCurrentKeyboardLayoutInputSource()), catalogue::usID);

    applyScene(sim, "german");
    EXPECT_EQ(sim.inputSourceID(sim.copyCurrentKeyboardInputSource()), catalogue::germanID);
    EXPECT_EQ(sim.inputSourceID(sim.copyCurrentKeyboardLayoutInputSource()), catalogue::germanID);
    // Replaces the german source with none, so both queries come back empty.
    applyScene(sim, "no-input-source");
    EXPECT_FALSE(sim.copyCurrentKeyboardInputSource());
    EXPECT_FALSE(sim.copyCurrentKeyboardLayoutInputSource());
}

}  // namespace
}  // namespace dtm::sim
