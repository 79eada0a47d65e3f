/*
 * Checks which quirks follow from a toolkit's name and version.
 */
#include "platform/linux/atspi_toolkit.h"

#include <gtest/gtest.h>

namespace dtm::linux_backend {
namespace {

TEST(ToolkitQuirks, FollowTheToolkitNameAndMajorVersion) {
    struct Case {
        const char* name;
        const char* version;
        ToolkitQuirks expected;
    };
    const Case cases[] = {
        {"GTK", "3.24.38", {}},
        {"GTK", "4.8.3", {.windowRelative = true}},
        {"gtk", "4.12.0", {.windowRelative = true}},
        {"GTK", "", {}},
        {"Qt", "5.15.8", {.qtTextGeometry = true}},
        {"Chromium", "120.0", {.lingeringFocusedState = true}},
        {"", "", {}},
    };
    for (const auto& [name, version, expected] : cases) {
        // Whole structs are compared, so a quirk set in excess fails as well as a missing one. GTK
        // 3.24.38 expects none, 4.8.3 expects windowRelative, and an empty version expects none.
        EXPECT_EQ(quirksFor(name, version), expected) << name << " " << version;
    }
}

}  // namespace
}  // namespace dtm::linux_backend
