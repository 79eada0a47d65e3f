#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "glib_handles.h"
#include "host/monitor_host.h"
#include "host/permission_notice.h"
#include "protocol/monitor_state.h"
#include "view/overlay_window.h"

namespace overlay {

struct OverlayOptions {
    std::string monitor;        // the monitor executable
    bool reportFrames = false;  // write a frame report on standard output at every change
};

/// The overlay host: the monitor's state lines in, the keyboard window out.
class OverlayApp {
  public:
    explicit OverlayApp(OverlayOptions options);
    OverlayApp(const OverlayApp&) = delete;
    OverlayApp& operator=(const OverlayApp&) = delete;

    bool start() { return host_.start(); }
    /// Ends the monitor in order (closes its input, waits for it) and hides the window.
    void stop();

  private:
    /// How long the keyboard stays up, marked as paused, after a global pause began.
    static constexpr guint pauseNoticeMilliseconds = 1500;

    void onLine(std::string_view line);
    void onMonitorEnded();
    void present();
    void report(bool shown, const KeyboardPicture& picture, Point position);
    static gboolean onPauseNoticeOver(gpointer self);

    OverlayOptions options_;
    OverlayWindow window_;
    MonitorHost host_;
    PermissionNotice notice_;
    std::optional<MonitorState> state_;
    std::optional<Point> lastPosition_;
    KeyboardPicture lastPicture_;
    bool pauseNotice_ = false;
    SourceId pauseTimer_;
    std::string lastReport_;
};

}  // namespace overlay
