/*
 * Maps a toolkit's reported name and version to quirk flags by exact name; an unknown name leaves
 * every flag false.
 */
#include "platform/linux/atspi_toolkit.h"

#include <charconv>

namespace dtm::linux_backend {

ToolkitQuirks quirksFor(std::string_view toolkitName, std::string_view version) {
    ToolkitQuirks quirks;
    int major = 0;
    // Parsing stops at the dot, so "4.8.3" gives 4; an empty version leaves 0.
    std::from_chars(version.data(), version.data() + version.size(), major);
    if (toolkitName == "GTK" || toolkitName == "gtk") quirks.windowRelative = major >= 4;
    if (toolkitName == "Qt") quirks.qtTextGeometry = true;
    quirks.lingeringFocusedState = toolkitName == "Chromium";
    return quirks;
}

}  // namespace dtm::linux_backend
