// DorvanTypingOverlay: a reference host of DorvanTypingMonitor for X11 desktops. It starts the
// monitor as its child, reads its state lines and draws a keyboard of the current layout beside
// the text being typed.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "host/monitor_locator.h"
#include "overlay_app.h"

namespace {

constexpr const char* usage =
    "usage: DorvanTypingOverlay [--monitor PATH] [--report-frames]\n"
    "  --monitor PATH    the DorvanTypingMonitor to start (default: the one beside this\n"
    "                    program, else the first on PATH)\n"
    "  --report-frames   write one JSON line on standard output whenever the picture changes\n";

std::optional<overlay::OverlayOptions> parseOptions(int argc, char** argv) {
    overlay::OverlayOptions options;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--monitor" && index + 1 < argc) {
            options.monitor = argv[++index];
        } else if (argument == "--report-frames") {
            options.reportFrames = true;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

gboolean quit(gpointer) {
    gtk_main_quit();
    return G_SOURCE_CONTINUE;
}

// The overlay is a picture for sighted typists that never takes the focus; it keeps itself off
// the accessibility bus, so assistive technology and the monitor never see it as an application
// with something to offer. Only this process's toolkit start-up sees the setting: the monitor is
// started with the environment as it was.
bool initialiseToolkit(int& argc, char**& argv) {
    const char* previous = std::getenv("NO_AT_BRIDGE");
    const std::optional<std::string> saved =
        previous ? std::optional<std::string>(previous) : std::nullopt;
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    // The monitor listens on X11, and the overlay places itself in X11's global coordinates.
    gdk_set_allowed_backends("x11");
    const bool ready = gtk_init_check(&argc, &argv);
    if (saved) {
        g_setenv("NO_AT_BRIDGE", saved->c_str(), TRUE);
    } else {
        g_unsetenv("NO_AT_BRIDGE");
    }
    return ready;
}

}  // namespace

int main(int argc, char** argv) {
    g_set_prgname("DorvanTypingOverlay");
    auto options = parseOptions(argc, argv);
    if (!options) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (options->monitor.empty()) {
        const auto found = overlay::locateMonitor();
        if (!found) {
            std::fputs(
                "DorvanTypingOverlay: DorvanTypingMonitor was found neither beside this program "
                "nor on PATH\n",
                stderr);
            return 1;
        }
        options->monitor = *found;
    }
    if (!initialiseToolkit(argc, argv)) {
        std::fputs("DorvanTypingOverlay: cannot open the X display (is DISPLAY set?)\n", stderr);
        return 1;
    }
    ::signal(SIGPIPE, SIG_IGN);

    overlay::OverlayApp app(std::move(*options));
    const overlay::SourceId interrupt(g_unix_signal_add(SIGINT, &quit, nullptr));
    const overlay::SourceId terminate(g_unix_signal_add(SIGTERM, &quit, nullptr));
    const overlay::SourceId hangUp(g_unix_signal_add(SIGHUP, &quit, nullptr));
    app.start();
    gtk_main();
    app.stop();
    return 0;
}
