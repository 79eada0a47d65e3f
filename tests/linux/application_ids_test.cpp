/*
 * Checks that canonicalApplicationID folds the known spellings of two browsers into one identifier
 * each and hands back other names unchanged.
 */
#include "platform/linux/application_ids.h"

#include <gtest/gtest.h>

namespace dtm::linux_backend {
namespace {

TEST(ApplicationIDs, ChromiumFamilyNamesBecomeOneIdentifierEach) {
    // The canonical identifiers are inputs too and map to themselves, so applying the function
    // twice gives the same result as once.
    const std::pair<const char*, const char*> cases[] = {
        {"chromium", "org.chromium.Chromium"},          // Debian's desktop file
        {"Chromium", "org.chromium.Chromium"},          // its window class
        {"chromium-browser", "org.chromium.Chromium"},  // other distributions
        {"org.chromium.Chromium", "org.chromium.Chromium"},
        {"google-chrome", "com.google.Chrome"},
        {"Google-chrome", "com.google.Chrome"},
        {"google-chrome-beta", "com.google.Chrome"},
        {"Google-chrome-unstable", "com.google.Chrome"},
        {"com.google.Chrome", "com.google.Chrome"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(canonicalApplicationID(name), expected) << name;
}

TEST(ApplicationIDs, OtherNamesStayAsTheyAre) {
    // A shared prefix is not enough for a match: "chromium-ish" stays as it is, and so does the
    // empty name.
    for (const char* name : {"gedit", "org.gnome.TextEditor", "Firefox-esr", "chromium-ish", ""})
        EXPECT_EQ(canonicalApplicationID(name), name);
}

}  // namespace
}  // namespace dtm::linux_backend
