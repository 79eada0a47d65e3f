/*
 * Finds where the active window begins on the screen by reading its id from the root window,
 * checking that it belongs to the given process and translating its corner to root coordinates.
 */
#include "platform/linux/x_window_origin.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/linux/ewmh.h"
#include "platform/linux/x_display.h"

namespace dtm::linux_backend {

std::optional<platform::Point> activeWindowOrigin(XDisplay& display, Ewmh& ewmh,
                                                  platform::ProcessID pid) {
    Display* connection = display.display();
    if (!connection) return std::nullopt;
    const Window root = DefaultRootWindow(connection);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(connection, root, display.atom("_NET_ACTIVE_WINDOW"), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &remaining, &data) != Success) {
        return std::nullopt;
    }
    Window active = None;
    // Xlib hands over format 32 items as `unsigned long`, whatever that type's width.
    if (data && type == XA_WINDOW && format == 32 && count == 1) {
        active = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
    }
    // Freed outside the check above, because Xlib can return a buffer even when type or count do
    // not match.
    if (data) XFree(data);
    if (active == None || ewmh.windowProcess(active) != pid) return std::nullopt;
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(connection, active, root, 0, 0, &x, &y, &child)) return std::nullopt;
    return platform::Point{double(x), double(y)};
}

}  // namespace dtm::linux_backend
