"""The request protocol shared by the GTK 4 and Qt test applications.

Each application answers requests on standard input with one JSON line each on standard output:

    where              -> {"focus": NAME, "caret": RECT, "fields": {NAME: RECT, ...}}
    focus NAME         -> {"focused": NAME}
    text NAME          -> {"text": CONTENT}
    clear NAME         -> {"cleared": NAME}
    resize NAME W H    -> {"resized": NAME}  (the widget's requested size in pixels)
    quit               -> ends the application

NAME is one of entry, text (multi-line), combo (an editable combo box), password, button. RECT is
{"x", "y", "width", "height"} in screen pixels; "caret" is the drawn text caret of the focused
field, as the toolkit itself places it (absent for a password field and the button). The first
line written is {"ready": true}, once the window is shown and the entry has the keyboard focus.

A window implements focused_name(), field_rect(widget), caret(name), focus_widget(name),
text_of(name), clear(name) and resize_field(name, width, height), and has a `widgets` mapping.
"""
import json
import sys


def rect(x, y, width, height):
    return {"x": x, "y": y, "width": width, "height": height}


def reply(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()
    return True


def handle(window, line, quit):
    words = line.split()
    if not words:
        return
    command, argument = words[0], (words[1] if len(words) > 1 else "")
    if command == "where":
        name = window.focused_name()
        answer = {"focus": name,
                  "fields": {n: window.field_rect(w) for n, w in window.widgets.items()}}
        caret = window.caret(name) if name else None
        if caret is not None:
            answer["caret"] = caret
        reply(answer)
    elif command == "focus" and argument in window.widgets:
        window.focus_widget(argument)
        reply({"focused": argument})
    elif command == "text" and argument in window.widgets:
        reply({"text": window.text_of(argument)})
    elif command == "clear" and argument in window.widgets:
        window.clear(argument)
        reply({"cleared": argument})
    elif command == "resize" and argument in window.widgets and len(words) == 4:
        window.resize_field(argument, int(words[2]), int(words[3]))
        reply({"resized": argument})
    elif command == "quit":
        quit()
    else:
        reply({"error": "unknown request"})


class LineReader:
    """Splits chunks of standard input into lines and hands each to `handle`."""

    def __init__(self, window, quit):
        self.window, self.quit, self.pending = window, quit, bytearray()

    def feed(self, chunk):
        if not chunk:
            self.quit()
            return False
        self.pending.extend(chunk)
        while b"\n" in self.pending:
            line, _, rest = bytes(self.pending).partition(b"\n")
            self.pending[:] = rest
            handle(self.window, line.decode("utf-8", "replace"), self.quit)
        return True


def serve(window, glib, quit):
    """Serves requests from standard input on a GLib main loop."""
    reader = LineReader(window, quit)

    def on_input(source, condition):
        if condition & (glib.IO_HUP | glib.IO_ERR):
            return reader.feed(b"")
        return reader.feed(sys.stdin.buffer.raw.read(4096) or b"")

    glib.io_add_watch(sys.stdin.fileno(), glib.IO_IN | glib.IO_HUP | glib.IO_ERR, on_input)
