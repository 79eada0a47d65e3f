// The floor for the keystroke latency measurement: a bare XInput 2 listener that selects raw key
// events on the root window and prints one line per event, doing nothing else.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <unistd.h>

#include <cstdio>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) return 1;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof(bits)), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);
    std::printf("{\"ready\":true}\n");
    std::fflush(stdout);
    while (true) {
        XEvent received;
        XNextEvent(display, &received);
        if (received.type != GenericEvent || received.xcookie.extension != opcode) continue;
        if (!XGetEventData(display, &received.xcookie)) continue;
        const auto* raw = static_cast<const XIRawEvent*>(received.xcookie.data);
        char line[96];
        const int length = std::snprintf(line, sizeof line, "{\"type\":%d,\"key\":%d}\n",
                                         received.xcookie.evtype, raw->detail);
        XFreeEventData(display, &received.xcookie);
        if (write(STDOUT_FILENO, line, static_cast<size_t>(length)) < 0) return 0;
    }
}
