#include "platform/linux/x_workspace.h"

#include <X11/Xlib.h>

#include <fstream>
#include <iterator>

#include "platform/linux/application_ids.h"
#include "platform/linux/ewmh.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/x_display.h"

namespace dtm::linux_backend {
namespace {

/// How long a process's identifier is reused before it is read again: briefly while none is
/// found (its window may not be mapped yet), longer once one is (it changes only when the
/// process executes another program, or its id is reused). Reading it may take several requests
/// to the X server.
constexpr gint64 missingIdentifierLifetimeMicros = 10'000'000;
constexpr gint64 identifierLifetimeMicros = 60'000'000;

class Registration final : public platform::ActivationObservationBody {
  public:
    explicit Registration(int id) : id(id) {}
    const int id;
};

bool processExists(platform::ProcessID pid) {
    return pid > 0 && g_file_test(("/proc/" + std::to_string(pid)).c_str(), G_FILE_TEST_EXISTS);
}

}  // namespace

std::optional<std::string> launchedDesktopFileID(platform::ProcessID pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    if (!file) return std::nullopt;
    const std::string environment((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    constexpr std::string_view key = "GIO_LAUNCHED_DESKTOP_FILE=";
    std::size_t start = 0;
    while (start < environment.size()) {
        const std::size_t end = environment.find('\0', start);
        const std::string_view entry(environment.data() + start,
                                     (end == std::string::npos ? environment.size() : end) - start);
        if (entry.substr(0, key.size()) == key) {
            std::string_view path = entry.substr(key.size());
            if (const auto slash = path.rfind('/'); slash != std::string_view::npos) {
                path = path.substr(slash + 1);
            }
            constexpr std::string_view suffix = ".desktop";
            if (path.size() > suffix.size() && path.substr(path.size() - suffix.size()) == suffix) {
                path = path.substr(0, path.size() - suffix.size());
            }
            if (path.empty()) return std::nullopt;
            return std::string(path);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

XWorkspace::XWorkspace(XDisplay& display, Ewmh& ewmh, GlibMainLoop& loop)
    : display_(display), ewmh_(ewmh), loop_(loop) {
    XDisplay::Listener listener;
    listener.connected = [this](Display*) {
        display_.selectRootEvents(PropertyChangeMask);
        ewmh_.invalidate();
        lastActive_ = ewmh_.activeProcess();
    };
    listener.event = [this](XEvent& event) {
        ewmh_.noticeEvent(event);
        // Only a window watched for itself (the active one, the window manager's check window);
        // the root's notices of every top-level window are for others.
        if (event.type == DestroyNotify &&
            event.xdestroywindow.event == event.xdestroywindow.window) {
            activeWindowChanged();
            return;
        }
        if (ewmh_.isActiveWindowNotice(event)) activeWindowChanged();
    };
    listener.lost = [this] { ewmh_.invalidate(); };
    listener_ = display_.addListener(std::move(listener));
}

XWorkspace::~XWorkspace() {
    *alive_ = false;
    display_.removeListener(listener_);
}

void XWorkspace::activeWindowChanged() {
    // An application becomes active when the active window belongs to a process other than the
    // last one that did; a moment without an active window (while windows are mapped or closed)
    // is no activation.
    const auto active = ewmh_.activeProcess();
    if (!active || active == lastActive_) return;
    lastActive_ = active;
    if (handlers_.empty()) return;
    // Handlers run from the loop, not from inside the reading of X events.
    loop_.post([this, alive = alive_] {
        if (!*alive) return;
        for (auto& [id, handler] : std::map<int, std::function<void()>>(handlers_)) {
            if (handlers_.count(id) && handler) handler();
        }
    });
}

std::optional<platform::ProcessID> XWorkspace::frontmostApplicationPID() {
    return ewmh_.activeProcess();
}

std::optional<std::string> XWorkspace::bundleIdentifier(platform::ProcessID pid) {
    const gint64 now = g_get_monotonic_time();
    if (auto found = identifiers_.find(pid); found != identifiers_.end()) {
        const auto& cached = found->second;
        const gint64 lifetime =
            cached.identifier ? identifierLifetimeMicros : missingIdentifierLifetimeMicros;
        if (now - cached.readAt < lifetime) return cached.identifier;
    }
    if (!processExists(pid)) return std::nullopt;
    if (identifiers_.size() > 256) identifiers_.clear();
    auto& cached = identifiers_[pid];
    cached.identifier = launchedDesktopFileID(pid);
    if (!cached.identifier) cached.identifier = ewmh_.windowClassOfProcess(pid);
    if (cached.identifier) cached.identifier = canonicalApplicationID(*cached.identifier);
    cached.readAt = now;
    return cached.identifier;
}

platform::ActivationObservation XWorkspace::addActivationObserver(std::function<void()> handler) {
    const int id = nextHandler_++;
    handlers_.emplace(id, std::move(handler));
    display_.display();
    return platform::ActivationObservation(std::make_shared<Registration>(id));
}

void XWorkspace::removeActivationObserver(const platform::ActivationObservation& observation) {
    if (const auto* registration = observation.as<Registration>()) {
        handlers_.erase(registration->id);
    }
}

}  // namespace dtm::linux_backend
