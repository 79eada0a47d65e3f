/*
 * Maps the several names of a browser to one id by scanning a small fixed table; a name that
 * matches no entry comes back as a copy.
 */
#include "platform/linux/application_ids.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace dtm::linux_backend {
namespace {

constexpr std::string_view chromiumID = "org.chromium.Chromium";
constexpr std::string_view chromeID = "com.google.Chrome";

/// Desktop-file ids and window classes, compared without regard to case: distributions name the
/// desktop file in lower case, the browsers capitalise their window class.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> knownNames = {{
    {"chromium", chromiumID},
    {"chromium-browser", chromiumID},
    {"org.chromium.chromium", chromiumID},
    {"google-chrome", chromeID},
    {"google-chrome-stable", chromeID},
    {"google-chrome-beta", chromeID},
    {"google-chrome-unstable", chromeID},
    {"google-chrome-canary", chromeID},
    {"com.google.chrome", chromeID},
    {"com.google.chromedev", chromeID},
}};

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
    // std::tolower takes only the values of an unsigned char (or EOF), hence the casts for bytes
    // above 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string canonicalApplicationID(std::string_view identifier) {
    for (const auto& [name, canonical] : knownNames) {
        // Whole names must match: "Google-chrome" gives "com.google.Chrome", while
        // "google-chrome-dev" fits no entry and comes back as it is.
        if (equalIgnoringCase(identifier, name)) return std::string(canonical);
    }
    return std::string(identifier);
}

}  // namespace dtm::linux_backend
