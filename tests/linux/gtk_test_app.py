#!/usr/bin/python3
"""A small GTK 3 application that the desktop tests type into.

It shows a single-line entry, a multi-line text view, a password entry, a read-only entry, an
editable combo box and a button, and answers requests on standard input with one JSON line each on standard output, so a
test knows from the application itself (not through the accessibility bus) where its fields and
its text caret are on screen:

    where            -> {"focus": NAME, "caret": RECT, "fields": {NAME: RECT, ...}}
    focus NAME       -> {"focused": NAME}     (NAME: entry, text, password, readonly, combo, button)
    text NAME        -> {"text": CONTENT}
    clear NAME       -> {"cleared": NAME}
    keys             -> {"keys": [[KEY, NAME], ...]}  every key press the window received, with
                        the field that had the focus when it arrived (NAME null: none of them)
    resize NAME W H  -> {"resized": NAME}     (the widget's requested size in pixels)
    quit             -> ends the application

With "--fields NAME,NAME,..." only those fields are shown, in that order.

RECT is {"x", "y", "width", "height"} in screen pixels; the combo box's field is its entry. The
first line written is {"ready": true},
once the window is shown and the entry has the keyboard focus.
"""
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import GLib, Gdk, Gtk, Pango  # noqa: E402


def rect(x, y, width, height):
    return {"x": x, "y": y, "width": width, "height": height}


class TestWindow(Gtk.Window):
    def __init__(self, shown=None):
        super().__init__(title="Typing test")
        self.set_default_size(480, 420)
        self.move(120, 100)
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=8)
        box.set_border_width(12)
        self.add(box)

        self.entry = Gtk.Entry()
        self.text = Gtk.TextView()
        self.text.set_size_request(-1, 120)
        self.password = Gtk.Entry()
        self.password.set_visibility(False)
        self.readonly = Gtk.Entry()
        self.readonly.set_text("read only")
        self.readonly.set_editable(False)
        self.combo = Gtk.ComboBoxText.new_with_entry()
        for choice in ("apple", "banana", "cherry"):
            self.combo.append_text(choice)
        self.button = Gtk.Button(label="Button")
        widgets = {"entry": self.entry, "text": self.text, "password": self.password,
                   "readonly": self.readonly, "combo": self.combo, "button": self.button}
        self.widgets = {name: widgets[name] for name in (shown or widgets)}
        for widget in self.widgets.values():
            box.pack_start(widget, False, False, 0)
        self.keys = []
        self.connect("key-press-event", self.on_key_press)
        self.connect("destroy", Gtk.main_quit)
        self.announced = False
        self.connect("focus-in-event", self.on_focus_in)

    def on_key_press(self, _, event):
        # The window hears of every key before the focused field handles it: this is the field
        # the key is delivered to.
        focus = self.get_focus()
        name = next((n for n, w in self.widgets.items() if w is focus), None)
        self.keys.append([Gdk.keyval_name(event.keyval), name])
        return False

    def on_focus_in(self, *_):
        if not self.announced:
            self.announced = True
            next(iter(self.widgets.values())).grab_focus()
            GLib.timeout_add(50, self.announce)
        return False

    def announce(self):
        reply({"ready": True})
        return False

    def screen_point(self, widget, x, y):
        toplevel = widget.get_toplevel()
        tx, ty = widget.translate_coordinates(toplevel, int(round(x)), int(round(y)))
        _, ox, oy = toplevel.get_window().get_origin()
        return ox + tx, oy + ty

    def field_rect(self, widget):
        if widget is self.combo:
            widget = self.combo.get_child()
        allocation = widget.get_allocation()
        x, y = self.screen_point(widget, 0, 0)
        return rect(x, y, allocation.width, allocation.height)

    def entry_caret(self, entry):
        layout = entry.get_layout()
        offset_x, offset_y = entry.get_layout_offsets()
        index = entry.text_index_to_layout_index(entry.get_position())
        byte_index = len(layout.get_text()[:index].encode("utf-8"))
        strong, _ = layout.get_cursor_pos(byte_index)
        # Layout offsets are in widget coordinates.
        x = offset_x + strong.x / Pango.SCALE
        y = offset_y + strong.y / Pango.SCALE
        sx, sy = self.screen_point(entry, x, y)
        return rect(sx, sy, 0, strong.height / Pango.SCALE)

    def text_caret(self, view):
        buffer = view.get_buffer()
        cursor = buffer.get_iter_at_mark(buffer.get_insert())
        location = view.get_iter_location(cursor)
        wx, wy = view.buffer_to_window_coords(Gtk.TextWindowType.TEXT, location.x, location.y)
        _, ox, oy = view.get_window(Gtk.TextWindowType.TEXT).get_origin()
        return rect(ox + wx, oy + wy, 0, location.height)

    def where(self):
        focus = self.get_focus()
        name = next((n for n, w in self.widgets.items()
                     if w is focus or (w is self.combo and focus is self.combo.get_child())), None)
        answer = {"focus": name, "fields": {n: self.field_rect(w) for n, w in self.widgets.items()}}
        if focus is self.text:
            answer["caret"] = self.text_caret(self.text)
        elif isinstance(focus, Gtk.Entry):
            answer["caret"] = self.entry_caret(focus)
        return answer


def reply(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


def handle(window, line):
    words = line.split()
    if not words:
        return
    command, argument = words[0], (words[1] if len(words) > 1 else "")
    if command == "where":
        reply(window.where())
    elif command == "focus" and argument in window.widgets:
        window.present()
        widget = window.widgets[argument]
        (widget.get_child() if widget is window.combo else widget).grab_focus()
        reply({"focused": argument})
    elif command == "text" and argument in window.widgets:
        widget = window.widgets[argument]
        if isinstance(widget, Gtk.TextView):
            buffer = widget.get_buffer()
            content = buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), False)
        else:
            if widget is window.combo:
                widget = widget.get_child()
            content = widget.get_label() if isinstance(widget, Gtk.Button) else widget.get_text()
        reply({"text": content})
    elif command == "clear" and argument in window.widgets:
        widget = window.widgets[argument]
        if isinstance(widget, Gtk.TextView):
            widget.get_buffer().set_text("")
        elif isinstance(widget, Gtk.Entry):
            widget.set_text("")
        elif widget is window.combo:
            widget.get_child().set_text("")
        reply({"cleared": argument})
    elif command == "keys":
        reply({"keys": window.keys})
    elif command == "resize" and argument in window.widgets and len(words) == 4:
        window.widgets[argument].set_size_request(int(words[2]), int(words[3]))
        reply({"resized": argument})
    elif command == "quit":
        Gtk.main_quit()
    else:
        reply({"error": "unknown request"})


def main():
    shown = None
    if len(sys.argv) > 2 and sys.argv[1] == "--fields":
        shown = sys.argv[2].split(",")
    window = TestWindow(shown)
    pending = bytearray()

    def on_input(source, condition):
        if condition & (GLib.IO_HUP | GLib.IO_ERR):
            chunk = b""
        else:
            chunk = sys.stdin.buffer.raw.read(4096) or b""
        if not chunk:
            Gtk.main_quit()
            return False
        pending.extend(chunk)
        while b"\n" in pending:
            line, _, rest = bytes(pending).partition(b"\n")
            pending[:] = rest
            handle(window, line.decode("utf-8", "replace"))
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, on_input)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
