/*
 * Keeps one GTK popup window and paints the latest picture into it whenever GTK asks for a
 * drawing. The constructor sets up the window and its drawing handler, then rehearses a drawing
 * off screen. After that, show stores the picture, position and size, and passes on to GTK only
 * what changed; onDraw reads the stored picture. Hiding keeps the stored state, so the window can
 * be shown again cheaply.
 */
#include "view/overlay_window.h"

#include <cmath>

#include "view/keyboard_painter.h"

namespace overlay {

namespace {
constexpr const char* windowName = "DorvanTypingOverlay";
}  // namespace

OverlayWindow::OverlayWindow() : window_(gtk_window_new(GTK_WINDOW_POPUP)) {
    GtkWindow* window = GTK_WINDOW(window_.get());
    gtk_window_set_title(window, windowName);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
    gtk_window_set_accept_focus(window, FALSE);
    gtk_window_set_focus_on_map(window, FALSE);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_resizable(window, FALSE);
    // Stops GTK from painting the theme's window background, which would otherwise sit behind the
    // translucent keyboard.
    gtk_widget_set_app_paintable(window_.get(), TRUE);
    gtk_widget_set_can_focus(window_.get(), FALSE);

    GdkScreen* screen = gtk_widget_get_screen(window_.get());
    // The visual must be chosen before the window is realized below, since the underlying window
    // is created with it. Without an alpha visual or a compositor the default one stays.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen); visual && composited()) {
        gtk_widget_set_visual(window_.get(), visual);
    }
    // Clicks pass through: the window takes no pointer input anywhere.
    const RegionPtr empty(cairo_region_create());
    gtk_widget_input_shape_combine_region(window_.get(), empty.get());
    gtk_widget_realize(window_.get());

    // The handler keeps a bare pointer to this object, so the object must stay at one address; the
    // deleted copy operations see to that.
    g_signal_connect(window_.get(), "draw", G_CALLBACK(&OverlayWindow::onDraw), this);
    warmUp();
}

void OverlayWindow::warmUp() const {
    // The first drawing loads fonts and builds the text shaping caches, which takes a noticeable
    // moment; done here, off screen, the first keystroke shows the keyboard at once.
    KeyboardPicture sample;
    sample.labels = {{"a", "a"}, {"shiftLeft", "shift"}, {"enter", "\u21B5"}};
    const Size size = metrics_.size(keyboardGeometry(sample.kind));
    // The surface is thrown away at the end; what remains useful is what the text libraries have
    // cached.
    const SurfacePtr surface(cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(size.width), static_cast<int>(size.height)));
    const CairoPtr cairo(cairo_create(surface.get()));
    paintKeyboard(cairo.get(), sample, metrics_);
}

bool OverlayWindow::composited() const {
    return gdk_screen_is_composited(gtk_widget_get_screen(window_.get()));
}

Rect OverlayWindow::workAreaAt(double x, double y) const {
    GdkDisplay* display = gdk_display_get_default();
    // Rounds down rather than towards zero, so x = -0.5 becomes -1 and counts as left of the
    // origin, where another monitor may be.
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, static_cast<int>(std::floor(x)),
                                                           static_cast<int>(std::floor(y)));
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    // With no monitor to ask, a huge area keeps placement working with practically no limit to the
    // right or below.
    if (!monitor) return {0, 0, 1e6, 1e6};
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return {static_cast<double>(area.x), static_cast<double>(area.y),
            static_cast<double>(area.width), static_cast<double>(area.height)};
}

void OverlayWindow::show(const KeyboardPicture& picture, Point position) {
    GtkWindow* window = GTK_WINDOW(window_.get());
    const Size size = metrics_.size(keyboardGeometry(picture.kind));
    // The stored size starts at zero, so the first call sets it; later it changes when the
    // keyboard's dimensions do.
    if (size.width != size_.width || size.height != size_.height) {
        size_ = size;
        gtk_widget_set_size_request(window_.get(), static_cast<int>(size.width),
                                    static_cast<int>(size.height));
        gtk_window_resize(window, static_cast<int>(size.width), static_cast<int>(size.height));
    }
    // Position and picture are applied again on every reappearance, and before the window is
    // shown, so it does not come up in an old place.
    if (!(position == position_) || !shown_) {
        position_ = position;
        gtk_window_move(window, position.x, position.y);
    }
    if (!(picture == picture_) || !shown_) {
        picture_ = picture;
        gtk_widget_queue_draw(window_.get());
    }
    if (!shown_) {
        shown_ = true;
        gtk_widget_show(window_.get());
    }
}

void OverlayWindow::hide() {
    if (!shown_) return;
    shown_ = false;
    gtk_widget_hide(window_.get());
}

gboolean OverlayWindow::onDraw(GtkWidget*, cairo_t* cairo, gpointer self) {
    const auto& overlay = *static_cast<OverlayWindow*>(self);
    paintKeyboard(cairo, overlay.picture_, overlay.metrics_);
    // Tells GTK the drawing is done, so no further handler paints over it.
    return TRUE;
}

}  // namespace overlay
