#include <atspi/atspi-constants.h>

#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/atspi_protocol.h"

// Pop-ups drawn inside an application's window. Some toolkits show a pop-up (a browser's
// address-bar suggestions, for one) as a widget of its own that they paint into their top-level
// window instead of giving it an X window: the X server knows nothing of it, while the
// accessibility tree lists it as a window-like child of the window that hosts it, present only
// while it is shown, with its screen extents.
namespace dtm::linux_backend {
namespace {

/// The pop-ups are looked up while publishing; an application that is slow to answer must not
/// hold the main loop for long.
constexpr int popupTimeoutMs = 120;
/// The layer of the window the pop-up is painted into: an application's ordinary windows.
constexpr std::int64_t hostWindowLayer = 0;

bool isWindowRole(std::uint32_t role) {
    return role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG;
}

}  // namespace

std::vector<platform::WindowInfo> AtspiAccessibility::inWindowPopups(platform::ProcessID pid) {
    std::vector<platform::WindowInfo> popups;
    if (pid <= 0 || !bus_.available()) return popups;
    const auto bus = bus_.busOfProcess(pid);
    if (!bus) return popups;
    const auto window = activeWindow(*bus, popupTimeoutMs);
    if (!window) return popups;
    VariantPtr reply = bus_.call(*window, accessibleInterface, "GetChildren", nullptr,
                                 G_VARIANT_TYPE("(a(so))"), popupTimeoutMs);
    const auto children = referencesIn(reply.get(), "(a(so))");
    // Later children are painted over earlier ones: the last is the front-most.
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        const auto* description = describe(*child, popupTimeoutMs);
        if (!description || !isWindowRole(description->role)) continue;
        if (!hasState(*description->states, ATSPI_STATE_SHOWING)) continue;
        AtspiElement element;
        element.ref = *child;
        element.pid = pid;
        element.timeoutMs = popupTimeoutMs;
        const auto extents = extentsOf(element);
        if (!extents || extents->size.width <= 0 || extents->size.height <= 0) continue;
        platform::WindowInfo info;
        info.ownerPID = std::int64_t{pid};
        info.layer = hostWindowLayer;
        info.bounds = *extents;
        popups.push_back(std::move(info));
    }
    return popups;
}

}  // namespace dtm::linux_backend
