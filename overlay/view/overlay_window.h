#pragma once

#include <gtk/gtk.h>

#include "glib_handles.h"
#include "view/keyboard_picture.h"

namespace overlay {

/// The overlay's one window: a click-through, never-focused popup that shows the keyboard.
///
/// It is override-redirect (the window manager neither manages nor focuses it, and it stays out
/// of the window list the monitor reads), typed as a notification, refuses the focus, and its
/// input shape is empty, so every click reaches the window below. Its name is
/// "DorvanTypingOverlay".
class OverlayWindow {
  public:
    OverlayWindow();
    OverlayWindow(const OverlayWindow&) = delete;
    OverlayWindow& operator=(const OverlayWindow&) = delete;

    /// Shows `picture` with its top-left corner at `position` (in screen pixels).
    void show(const KeyboardPicture& picture, Point position);
    void hide();

    /// The usable area of the monitor (display) that contains the point, in screen pixels.
    Rect workAreaAt(double x, double y) const;
    /// True when a compositor blends windows, so translucency shows.
    bool composited() const;
    const KeyboardMetrics& metrics() const { return metrics_; }

  private:
    static gboolean onDraw(GtkWidget* widget, cairo_t* cairo, gpointer self);
    void warmUp() const;

    ToplevelPtr window_;
    KeyboardMetrics metrics_;
    KeyboardPicture picture_;
    bool shown_ = false;
    Point position_;
    Size size_;
};

}  // namespace overlay
