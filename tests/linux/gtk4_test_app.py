#!/usr/bin/python3
"""A small GTK 4 application that the desktop tests type into.

It shows a single-line entry, a multi-line text view, an editable combo box, a password entry and
a button, and answers the same requests as the other test applications (see toolkit_app.py), so a
test knows from the application itself where its fields and its text caret are on screen.

GTK 4 has no screen coordinates of its own on X11: a point in the window is turned into a screen
point with the X server's position of the toplevel's X window.
"""
import ctypes
import os
import sys

import gi

gi.require_version("Gtk", "4.0")
gi.require_version("GdkX11", "4.0")
from gi.repository import GLib, Graphene, Gtk  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import toolkit_app  # noqa: E402
from toolkit_app import rect  # noqa: E402


class X11:
    """XTranslateCoordinates through libX11: where a window's origin is on the screen."""

    def __init__(self):
        self.lib = ctypes.CDLL("libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XTranslateCoordinates.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong)]
        self.display = self.lib.XOpenDisplay(None)
        self.root = self.lib.XDefaultRootWindow(self.display)

    def origin(self, xid):
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.lib.XTranslateCoordinates(self.display, xid, self.root, 0, 0, ctypes.byref(x),
                                       ctypes.byref(y), ctypes.byref(child))
        return x.value, y.value


class TestWindow(Gtk.ApplicationWindow):
    def __init__(self, application):
        super().__init__(application=application, title="Typing test")
        self.set_default_size(480, 420)
        self.x11 = X11()
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=8)
        for side in ("top", "bottom", "start", "end"):
            getattr(box, "set_margin_" + side)(12)
        self.set_child(box)

        self.entry = Gtk.Entry()
        self.text = Gtk.TextView()
        self.text.set_size_request(-1, 120)
        self.combo = Gtk.ComboBoxText.new_with_entry()
        for choice in ("apple", "banana", "cherry"):
            self.combo.append_text(choice)
        self.password = Gtk.PasswordEntry()
        self.button = Gtk.Button(label="Button")
        for widget in (self.entry, self.text, self.combo, self.password, self.button):
            widget.set_halign(Gtk.Align.START)
            widget.set_size_request(360, widget.get_size_request()[1])
            box.append(widget)
        self.widgets = {"entry": self.entry, "text": self.text, "combo": self.combo,
                        "password": self.password, "button": self.button}

    # Screen geometry.
    def screen_point(self, widget, x, y):
        ok, point = widget.compute_point(self, Graphene.Point().init(x, y))
        native_x, native_y = self.get_surface_transform()
        ox, oy = self.x11.origin(self.get_surface().get_xid())
        return round(ox + native_x + point.x), round(oy + native_y + point.y)

    def field_rect(self, widget):
        if widget is self.combo:
            widget = self.combo.get_child()
        x, y = self.screen_point(widget, 0, 0)
        return rect(x, y, widget.get_width(), widget.get_height())

    def entry_caret(self, entry):
        text = entry.get_delegate()
        strong, _ = text.compute_cursor_extents(entry.get_position())
        x, y = self.screen_point(text, strong.get_x(), strong.get_y())
        return rect(x, y, 0, round(strong.get_height()))

    def view_caret(self, view):
        buffer = view.get_buffer()
        cursor = buffer.get_iter_at_mark(buffer.get_insert())
        strong, _ = view.get_cursor_locations(cursor)
        wx, wy = view.buffer_to_window_coords(Gtk.TextWindowType.WIDGET, strong.x, strong.y)
        x, y = self.screen_point(view, wx, wy)
        return rect(x, y, 0, strong.height)

    def focused_name(self):
        focus = self.get_focus()
        for name, widget in self.widgets.items():
            if focus is not None and (focus is widget or focus.is_ancestor(widget)):
                return name
        return None

    def caret(self, name):
        if name == "text":
            return self.view_caret(self.text)
        if name == "entry":
            return self.entry_caret(self.entry)
        if name == "combo":
            return self.entry_caret(self.combo.get_child())
        if name == "password":
            return None
        return None

    # Requests.
    def focus_widget(self, name):
        self.present()
        widget = self.widgets[name]
        if name == "combo":
            widget = widget.get_child()
        widget.grab_focus()

    def text_of(self, name):
        widget = self.widgets[name]
        if name == "text":
            buffer = widget.get_buffer()
            return buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), False)
        if name == "combo":
            return widget.get_child().get_text()
        if name == "button":
            return widget.get_label()
        return widget.get_text()

    def clear(self, name):
        widget = self.widgets[name]
        if name == "text":
            widget.get_buffer().set_text("")
        elif name == "combo":
            widget.get_child().set_text("")
        elif name != "button":
            widget.set_text("")

    def resize_field(self, name, width, height):
        self.widgets[name].set_size_request(width, height)


def main():
    application = Gtk.Application(application_id="org.example.TypingTestGtk4")
    state = {}

    def on_activate(app):
        window = TestWindow(app)
        state["window"] = window
        toolkit_app.serve(window, GLib, app.quit)
        window.present()

        def announce():
            if window.is_active():
                window.entry.grab_focus()
                GLib.timeout_add(100, lambda: toolkit_app.reply({"ready": True}) and False)
                return False
            return True

        GLib.timeout_add(50, announce)

    application.connect("activate", on_activate)
    application.run([])


if __name__ == "__main__":
    main()
