#pragma once

#include <X11/Xlib.h>
#include <glib.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"

namespace dtm::linux_backend {

class XDisplay;

/// Window-manager facts read from the X server (EWMH properties), checked against a window
/// manager that died and left stale properties behind: the list is then read from the window
/// tree itself. Windows that vanish while being read are skipped.
class Ewmh {
  public:
    explicit Ewmh(XDisplay& display) : display_(display) {}

    /// The layer given to override-redirect windows (pop-ups and menus) in the window list.
    static constexpr std::int64_t popupLayer = 101;

    /// Whether a window manager is running (its check window exists and names itself).
    bool hasLiveWindowManager();
    /// The on-screen windows, front-most first: pop-ups and menus (override-redirect windows,
    /// layer 101), then the managed windows (layer 0, docks 20). Absent without a display.
    std::optional<std::vector<platform::WindowInfo>> windowList();
    /// The process of the active window; absent when none is known. Kept until the root window,
    /// the window manager's check window or the active window reports a change (`noticeEvent`):
    /// for a minute at most when a window manager announces every change, and for a few seconds
    /// without one (nothing announces where the input focus goes then).
    std::optional<platform::ProcessID> activeProcess();
    /// Forgets what was read from the root window's properties.
    void invalidate() {
        activeReadAt_ = 0;
        liveManagerConfirmed_ = false;
    }
    /// Forgets what an event says is stale: a change of the active window or of the window
    /// manager's check property on the root window, or the destruction of the check window (the
    /// window manager ended) or of the active window. A move or resize of the active window is
    /// passed on to the geometry listener.
    void noticeEvent(const XEvent& event);
    /// Whether the event is a change of `_NET_ACTIVE_WINDOW` or `_NET_SUPPORTING_WM_CHECK` on
    /// the root window.
    bool isActiveWindowNotice(const XEvent& event);
    /// Called when the active window moved or changed its size.
    void setGeometryListener(std::function<void()> listener) {
        geometryListener_ = std::move(listener);
    }
    /// The process that owns a window (its `_NET_WM_PID`).
    std::optional<platform::ProcessID> windowProcess(Window window);
    /// The class part of `WM_CLASS` of a top-level window of the process.
    std::optional<std::string> windowClassOfProcess(platform::ProcessID pid);

  private:
    std::vector<Window> managedWindowsTopFirst(Display* display);
    std::optional<platform::WindowInfo> describe(Display* display, Window window, bool popup);

    std::optional<platform::ProcessID> readActiveProcess();

    XDisplay& display_;
    std::optional<platform::ProcessID> active_;
    gint64 activeReadAt_ = 0;
    /// Whether the last read came from a live window manager, which announces every change.
    bool activeAnnounced_ = false;
    /// Whether the window manager was last found live; believed until `invalidate()`.
    bool liveManagerConfirmed_ = false;
    Window watchedCheckWindow_ = None;
    Window watchedActiveWindow_ = None;
    std::function<void()> geometryListener_;
};

}  // namespace dtm::linux_backend
