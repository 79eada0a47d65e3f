"""Chromium on the private desktop with a page of our own (browser_page.html) that reports its own
ground truth: where its fields and its caret are, posted to a small HTTP server on 127.0.0.1 that
this module runs. The server also hands the page commands (focus a field, clear it, fill it with
paragraphs, shift the layout), which the page fetches with a long poll."""
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import desktop

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE = os.path.join(HERE, "browser_page.html")


def chromium_path():
    for candidate in ("/usr/bin/chromium", "/usr/bin/chromium-browser"):
        if os.access(candidate, os.X_OK):
            return candidate
    return None


class PageServer:
    """Serves the page, queues commands for it and keeps the reports it posts."""

    def __init__(self):
        self.commands = []
        self.reports = []
        self.changed = threading.Condition()
        server = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *_):
                pass

            def reply(self, status, body=b"", kind="text/plain"):
                """Answers; false when the page went away (reloaded or closed) meanwhile."""
                try:
                    self.send_response(status)
                    self.send_header("Content-Type", kind)
                    self.send_header("Content-Length", str(len(body)))
                    self.send_header("Cache-Control", "no-store")
                    self.end_headers()
                    self.wfile.write(body)
                    self.wfile.flush()
                    return True
                except OSError:
                    return False

            def do_GET(self):
                if self.path == "/":
                    with open(PAGE, "rb") as page:
                        self.reply(200, page.read(), "text/html; charset=utf-8")
                elif self.path == "/command":
                    command = server.next_command(timeout=5)
                    if command is None:
                        self.reply(204)
                        return
                    if not self.reply(200, json.dumps(command).encode(), "application/json"):
                        server.requeue(command)
                else:
                    self.reply(404)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = json.loads(self.rfile.read(length) or b"{}")
                body["_received"] = time.monotonic()
                with server.changed:
                    server.reports.append(body)
                    server.changed.notify_all()
                self.reply(204)

        self.http = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.http.daemon_threads = True
        self.thread = threading.Thread(target=self.http.serve_forever, daemon=True)
        self.thread.start()

    def next_command(self, timeout):
        with self.changed:
            if not self.changed.wait_for(lambda: self.commands, timeout):
                return None
            return self.commands.pop(0)

    def requeue(self, command):
        with self.changed:
            self.commands.insert(0, command)
            self.changed.notify_all()

    @property
    def url(self):
        return "http://127.0.0.1:%d/" % self.http.server_address[1]

    def mark(self):
        with self.changed:
            return len(self.reports)

    def wait_report(self, predicate, since=0, timeout=10.0):
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for report in self.reports[since:]:
                    if predicate(report):
                        return report
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return None
                self.changed.wait(remaining)

    def send(self, name, *arguments):
        """Queues a command for the page without waiting for it."""
        with self.changed:
            self.commands.append({"name": name, "arguments": list(arguments)})
            self.changed.notify_all()

    def command(self, name, *arguments, timeout=10.0):
        """Has the page carry out a command; its report once the change is laid out."""
        since = self.mark()
        self.send(name, *arguments)
        return self.wait_report(lambda r: r.get("reason") == "command:" + name, since, timeout)

    def close(self):
        self.http.shutdown()
        self.http.server_close()


class Browser:
    """Chromium showing the page, with its renderer's accessibility switched on."""

    def __init__(self, x=60, y=40, width=900, height=720):
        self.server = PageServer()
        self.profile = tempfile.mkdtemp(prefix="dtm-chromium-")
        command = [chromium_path(), "--force-renderer-accessibility", "--disable-gpu",
                   "--no-first-run", "--no-default-browser-check",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--password-store=basic", "--user-data-dir=" + self.profile,
                   "--window-position=%d,%d" % (x, y), "--window-size=%d,%d" % (width, height),
                   self.server.url]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.pid = self.process.pid
        self.offset = None

    def wait_loaded(self, timeout=60.0):
        return self.server.wait_report(lambda r: r.get("reason") == "load", timeout=timeout)

    def calibrate(self, x, y):
        """The viewport's screen position, from a pointer move to a known screen point (moved
        there from one pixel off, so that the page sees a move even when the pointer was there)."""
        desktop.xdotool("mousemove", x + 1, y + 1)
        since = self.server.mark()
        desktop.xdotool("mousemove", x, y)
        report = self.server.wait_report(lambda r: r.get("reason") == "pointer", since, 10)
        if report is None:
            desktop.xdotool("mousemove", x + 3, y + 3)
            report = self.server.wait_report(lambda r: r.get("reason") == "pointer", since, 10)
            x, y = x + 3, y + 3
        if report is None:
            return None
        # The latest pointer report belongs to the last move.
        time.sleep(0.2)
        last = [r for r in self.server.reports[since:] if r.get("reason") == "pointer"][-1]
        self.offset = (x - last["pointer"]["x"], y - last["pointer"]["y"])
        return self.offset

    def window_bounds(self):
        """The browser's active window on screen, as the X server has it."""
        shell = subprocess.run(["xdotool", "getactivewindow", "getwindowgeometry", "--shell"],
                               capture_output=True, text=True, check=True, timeout=20).stdout
        values = dict(line.split("=", 1) for line in shell.split())
        return {"x": int(values["X"]), "y": int(values["Y"]), "width": int(values["WIDTH"]),
                "height": int(values["HEIGHT"])}

    def on_screen(self, rect):
        if rect is None:
            return None
        return {"x": rect["x"] + self.offset[0], "y": rect["y"] + self.offset[1],
                "width": rect["width"], "height": rect["height"]}

    def stop(self):
        desktop.end_tree(self.pid)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.server.close()
        shutil.rmtree(self.profile, ignore_errors=True)
