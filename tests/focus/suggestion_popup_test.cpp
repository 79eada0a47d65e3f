/*
 * Checks how chromeSuggestions finds a browser's drop-down below the address field from a
 * front-to-back window list. Each table row supplies a list and the rectangle expected from it,
 * with the same process and field throughout. Most rows change one property of a popup that would
 * otherwise qualify, so a failing row points at one rule.
 */
#include "focus/suggestion_popup.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/sim_platform.h"

namespace dtm {
namespace {

constexpr platform::ProcessID browser = 500;
/// The address field: top 100, bottom 130.
constexpr RectObject field{200, 100, 400, 30};
/// The browser window itself: the widest candidate.
const platform::WindowInfo browserWindow{std::int64_t{browser}, std::int64_t{0},
                                         platform::Rect{{0, 0}, {1200, 800}}};

// The defaults match the browser's process and layer 0, so a row spells out only what it changes.
// Both numbers can hold an integer, a real or nothing.
platform::WindowInfo window(platform::Rect bounds,
                            platform::WindowNumber pid = std::int64_t{browser},
                            platform::WindowNumber layer = std::int64_t{0}) {
    return {pid, layer, bounds};
}

TEST(SuggestionPopup, PicksTheFirstNarrowerWindowShapedLikeADropDown) {
    // A popup at x 190, top 90 (10 above the field), 420 wide, reaching down to 400.
    const platform::Rect popup{{190, 90}, {420, 310}};
    struct Case {
        const char* name;
        // No value stands for a list that could not be had, as distinct from an empty one.
        std::optional<std::vector<platform::WindowInfo>> windows;
        std::optional<RectObject> expected;
    };
    // The field spans y 100 to 130. A top of 60 is exactly 40 above and passes, 59.5 does not. The
    // bottom must lie beyond 140: 90 + 50 = 140 fails, 90 + 50.5 passes. A candidate must also be
    // narrower than the widest one, so two equal windows give nothing. The oversized pid is 500 +
    // 2^32, which would turn into 500 if cut to 32 bits before comparing. The negative size starts
    // at (610, 400) and normalises to (190, 90).
    const std::vector<Case> cases = {
        {"no window list", std::nullopt, std::nullopt},
        {"only the browser window", std::vector{browserWindow}, std::nullopt},
        {"popup in front of the browser window", std::vector{window(popup), browserWindow},
         RectObject{190, 90, 420, 310}},
        {"two equally wide candidates", std::vector{browserWindow, browserWindow}, std::nullopt},
        {"top exactly 40 above the field",
         std::vector{window({{190, 60}, {420, 300}}), browserWindow},
         RectObject{190, 60, 420, 300}},
        {"top 40.5 above the field", std::vector{window({{190, 59.5}, {420, 300}}), browserWindow},
         std::nullopt},
        {"bottom exactly 10 below the field",
         std::vector{window({{190, 90}, {420, 50}}), browserWindow}, std::nullopt},
        {"bottom 10.5 below the field",
         std::vector{window({{190, 90}, {420, 50.5}}), browserWindow},
         RectObject{190, 90, 420, 50.5}},
        {"another process", std::vector{window(popup, std::int64_t{501}), browserWindow},
         std::nullopt},
        {"pid as an integral real", std::vector{window(popup, double{browser}), browserWindow},
         RectObject{190, 90, 420, 310}},
        {"pid outside 32 bits",
         std::vector{window(popup, std::int64_t{browser} + (std::int64_t{1} << 32)), browserWindow},
         std::nullopt},
        {"another layer",
         std::vector{window(popup, std::int64_t{browser}, std::int64_t{3}), browserWindow},
         std::nullopt},
        {"layer as a real", std::vector{window(popup, std::int64_t{browser}, 0.0), browserWindow},
         std::nullopt},
        {"missing bounds",
         std::vector{platform::WindowInfo{std::int64_t{browser}, std::int64_t{0}, std::nullopt},
                     browserWindow},
         std::nullopt},
        {"missing pid",
         std::vector{platform::WindowInfo{std::nullopt, std::int64_t{0}, popup}, browserWindow},
         std::nullopt},
        {"partly overlapping the field",
         std::vector{window({{250, 90}, {420, 310}}), browserWindow}, std::nullopt},
        {"window equal to the field is a candidate but not below it",
         std::vector{window({{200, 100}, {400, 30}}), browserWindow}, std::nullopt},
        {"front-most qualifying window wins",
         std::vector{window({{195, 95}, {410, 200}}), window(popup), browserWindow},
         RectObject{195, 95, 410, 200}},
        {"negative size is normalised",
         std::vector{window({{610, 400}, {-420, -310}}), browserWindow},
         RectObject{190, 90, 420, 310}},
    };

    sim::SimPlatform sim;
    for (const auto& [name, windows, expected] : cases) {
        // The windows reach chromeSuggestions through the simulator, so the row's list has to be
        // installed before the call.
        sim.setWindowList(windows);
        EXPECT_EQ(chromeSuggestions(sim, browser, field), expected) << name;
    }
}

}  // namespace
}  // namespace dtm
