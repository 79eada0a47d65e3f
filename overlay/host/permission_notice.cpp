/*
 * Compares each pair of permission flags with the remembered pair and words a line only for a
 * change the user should hear of.
 */
#include "host/permission_notice.h"

namespace overlay {

std::optional<std::string> PermissionNotice::update(bool accessibility, bool inputMonitoring) {
    if (reported_ && accessibility == accessibility_ && inputMonitoring == inputMonitoring_) {
        return std::nullopt;
    }
    // Has to be read before the fields are overwritten below. A first report with both permissions
    // leaves it false and so stays silent; (false, true) followed by (true, true) makes it true
    // and gives the line about their return.
    const bool wasMissing = reported_ && !(accessibility_ && inputMonitoring_);
    reported_ = true;
    accessibility_ = accessibility;
    inputMonitoring_ = inputMonitoring;
    if (accessibility && inputMonitoring) {
        if (!wasMissing) return std::nullopt;
        return "DorvanTypingOverlay: the monitor has its permissions again; the keyboard follows "
               "typing.";
    }
    std::string line = "DorvanTypingOverlay: the monitor reports ";
    if (!accessibility && !inputMonitoring) {
        line += "no accessibility and no input monitoring";
    } else if (!accessibility) {
        line += "no accessibility";
    } else {
        line += "no input monitoring";
    }
    line +=
        " permission, so the keyboard cannot follow typing (macOS: allow it in System Settings > "
        "Privacy & Security; Linux: the X display and the accessibility bus must be reachable, "
        "with accessibility switched on).";
    return line;
}

}  // namespace overlay
