"""DorvanTypingOverlay on a private desktop: the GTK test application is typed into through XTest,
and the overlay's window is checked on the X server itself (map state, position, attributes,
pixels), against the application's own report of its caret and fields."""
import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "linux"))

from desktop import LineProcess, TestApplication, process_tree, wait_until, xdotool  # noqa: E402
from x11_windows import Display  # noqa: E402

import gi  # noqa: E402

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

OPTIONS = None
GAP = 8  # between the field and the keyboard
APPEARANCE_LIMIT = 0.2  # seconds from a key to the window on screen


class Overlay(LineProcess):
    """The overlay with its frame reports collected."""

    def __init__(self, *arguments, env=None):
        env = dict(os.environ if env is None else env)
        # Under AddressSanitizer, strict string checks scan the whole remaining text at every
        # strspn call, which makes GTK's theme parser quadratic (minutes at start-up): off for
        # the overlay, whose own code makes no such calls.
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"].replace("strict_string_checks=1",
                                                              "strict_string_checks=0")
        super().__init__([OPTIONS.overlay, *arguments], env=env)
        self.frames = []

    def collect(self):
        while True:
            try:
                _, line = self.lines.get_nowait()
            except Exception:
                return
            if line is None:
                return
            self.frames.append(json.loads(line)["frame"])

    def wait_frame(self, predicate, timeout=5.0):
        def found():
            self.collect()
            return next((f for f in reversed(self.frames) if predicate(f)), None)
        return wait_until(found, timeout=timeout, interval=0.01)

    def end(self, sig=signal.SIGTERM, timeout=10):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        self.process.wait(timeout=timeout)
        self._error_reader.join(timeout=5)
        self._reader.join(timeout=5)
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            try:
                stream.close()
            except OSError:
                pass
        return self.process.returncode


def monitor_children(pid):
    return [p for p in process_tree(pid) if p != pid]


def gone(pid):
    """Ended: no such process, or only a zombie waiting for whoever adopted it."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def pixel(pixbuf, x, y):
    data = pixbuf.get_pixels()
    offset = int(y) * pixbuf.get_rowstride() + int(x) * pixbuf.get_n_channels()
    return data[offset], data[offset + 1], data[offset + 2]


def is_highlight(rgb):
    red, green, blue = rgb
    return blue > 200 and blue - red > 120


class OverlayOnDesktop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = Display()
        cls.app = TestApplication()
        # Away from the screen's left edge, so the keyboard can centre on the caret.
        xdotool("search", "--name", "Typing test", "windowmove", "--sync", 420, 100)
        cls.overlay = Overlay("--monitor", OPTIONS.monitor, "--report-frames")
        assert cls.overlay.wait_frame(lambda f: not f["shown"], timeout=20) is not None
        windows = [w for w in cls.display.windows_named("DorvanTypingOverlay")
                   if cls.display.attributes(w).override_redirect]
        assert len(windows) == 1, windows
        cls.window = windows[0]

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()
        status = cls.overlay.end()
        assert status == 0, (status, cls.overlay.stderr)

    def focus_entry(self):
        self.app.request("clear entry")
        self.app.focus("button")
        time.sleep(0.2)
        self.app.focus("entry")
        time.sleep(0.3)
        self.assertFalse(self.display.viewable(self.window))

    def end_typing(self):
        xdotool("key", "Return")
        self.assertTrue(wait_until(lambda: not self.display.viewable(self.window), timeout=3))

    def test_appears_quickly_below_the_field_centred_on_the_caret(self):
        delays = []
        for letter in "abc":
            self.focus_entry()
            start = time.monotonic()
            xdotool("key", letter)
            shown = wait_until(lambda: self.display.viewable(self.window), timeout=3, interval=0.002)
            delays.append(time.monotonic() - start)
            self.assertTrue(shown)
            self.end_typing()
        print("key to window shown, seconds:", ["%.3f" % d for d in delays], file=sys.stderr)
        self.assertLessEqual(sorted(delays)[1], APPEARANCE_LIMIT, delays)

        self.focus_entry()
        xdotool("type", "--delay", 40, "hello there")
        time.sleep(0.4)
        truth = self.app.where()
        caret, field = truth["caret"], truth["fields"]["entry"]
        x, y, width, height = self.display.geometry(self.window)
        self.assertLessEqual(abs(x - (caret["x"] - width / 2)), 4, (x, caret, width))
        self.assertLessEqual(abs(y - (field["y"] + field["height"] + GAP)), 2, (y, field))
        # It follows the caret.
        xdotool("type", "--delay", 40, " and more")
        time.sleep(0.4)
        caret = self.app.where()["caret"]
        self.assertTrue(wait_until(
            lambda: abs(self.display.geometry(self.window)[0] - (caret["x"] - width / 2)) <= 4,
            timeout=2))
        self.end_typing()

    def test_a_held_key_is_highlighted_on_screen(self):
        self.focus_entry()
        xdotool("type", "--delay", 40, "ab")
        try:
            xdotool("keydown", "s")
            frame = self.overlay.wait_frame(lambda f: f["shown"] and f["held"] == ["s"])
            self.assertIsNotNone(frame)
            time.sleep(0.2)
            shot = self.screenshot()
            held, idle = frame["keys"]["s"], frame["keys"]["d"]
            self.assertTrue(is_highlight(pixel(shot, held["x"] + 3, held["y"] + held["height"] / 2)))
            self.assertFalse(is_highlight(pixel(shot, idle["x"] + 3, idle["y"] + idle["height"] / 2)))
        finally:
            xdotool("keyup", "s")
        self.assertIsNotNone(self.overlay.wait_frame(lambda f: f["shown"] and f["held"] == []))
        time.sleep(0.2)
        shot = self.screenshot()
        self.assertFalse(is_highlight(pixel(shot, held["x"] + 3, held["y"] + held["height"] / 2)))
        self.end_typing()

    def test_hides_after_return(self):
        self.focus_entry()
        xdotool("type", "--delay", 40, "abc")
        self.assertTrue(wait_until(lambda: self.display.viewable(self.window), timeout=3))
        start = time.monotonic()
        xdotool("key", "Return")
        self.assertTrue(wait_until(lambda: not self.display.viewable(self.window), timeout=3,
                                   interval=0.002))
        print("Return to window hidden: %.3f s" % (time.monotonic() - start), file=sys.stderr)

    def test_never_takes_the_focus_or_a_key(self):
        attributes = self.display.attributes(self.window)
        self.assertTrue(attributes.override_redirect)
        self.assertEqual(self.display.input_shape_rectangles(self.window), 0)
        client_list = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST"], capture_output=True,
                                     text=True).stdout
        self.assertNotIn(hex(self.window), client_list)

        self.focus_entry()
        text = "the quick brown fox jumps over the lazy dog 0123456789"
        xdotool("type", "--delay", 30, text[:10])
        self.assertTrue(wait_until(lambda: self.display.viewable(self.window), timeout=3))
        xdotool("type", "--delay", 30, text[10:])
        self.assertTrue(self.display.viewable(self.window))
        self.assertNotEqual(self.display.focus(), self.window)
        self.assertEqual(self.app.request("text entry")["text"], text)
        self.assertEqual(self.app.where()["focus"], "entry")
        self.end_typing()

    def screenshot(self):
        x, y, width, height = self.display.geometry(self.window)
        return Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, width, height)


class OverlayAsAHost(unittest.TestCase):
    """The overlay's duties towards the monitor process it starts."""

    def test_ends_its_monitor_whatever_ends_it(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGKILL):
            with self.subTest(signal=sig.name):
                overlay = Overlay("--monitor", OPTIONS.monitor)
                children = wait_until(lambda: monitor_children(overlay.process.pid), timeout=10)
                self.assertEqual(len(children), 1)
                monitor = children[0]
                with open(f"/proc/{monitor}/cmdline", "rb") as cmdline:
                    arguments = cmdline.read().split(b"\0")
                self.assertIn(b"--exclude-pid", arguments)
                self.assertEqual(arguments[arguments.index(b"--exclude-pid") + 1],
                                 str(overlay.process.pid).encode())
                time.sleep(1)  # running, not starting
                status = overlay.end(sig)
                if sig != signal.SIGKILL:
                    self.assertEqual(status, 0, overlay.stderr)
                    self.assertTrue(gone(monitor))
                # Killed outright, the overlay cannot close the monitor's input: the system does,
                # and the monitor ends by itself.
                self.assertTrue(wait_until(lambda: gone(monitor), timeout=5))

    def fake(self, mode):
        log = tempfile.NamedTemporaryFile(delete=False, suffix=".log")
        log.close()
        self.addCleanup(os.unlink, log.name)
        env = dict(os.environ, FAKE_MONITOR_LOG=log.name, FAKE_MONITOR_MODE=mode)
        overlay = Overlay("--monitor", os.path.join(HERE, "fake_monitor.py"), env=env)

        def entries():
            with open(log.name) as lines:
                return [json.loads(line) for line in lines if line.strip()]
        return overlay, entries

    def test_restarts_a_monitor_that_dies_with_growing_delays(self):
        overlay, entries = self.fake("die")
        starts = wait_until(lambda: [e for e in entries() if "started" in e][3:] and
                            [e for e in entries() if "started" in e], timeout=15)
        self.assertEqual(overlay.end(), 0)
        self.assertTrue(starts)
        # From one run's end to the next start: the back-off delay plus the start-up of Python.
        exits = [e["exiting"] for e in entries() if "exiting" in e]
        delays = [start["started"] - end for start, end in zip(starts[1:], exits)]
        print("from an end to the next start, seconds:", ["%.2f" % d for d in delays],
              file=sys.stderr)
        # The back-off doubles: 0.5 s, 1 s, 2 s.
        self.assertGreater(delays[1] - delays[0], 0.5 - 0.2, delays)
        self.assertGreater(delays[2] - delays[1], 1.0 - 0.2, delays)
        self.assertGreaterEqual(delays[0], 0.5)
        for entry in starts:
            self.assertEqual(entry["argv"], ["--exclude-pid", str(overlay.process.pid)])
        errors = overlay.stderr.decode().splitlines()
        notices = [line for line in errors if "no accessibility permission" in line]
        self.assertEqual(len(notices), 1, errors)
        self.assertTrue(any("ended with status 3; starting it again in 0.5 s" in line
                            for line in errors), errors)

    def test_closes_the_monitor_input_and_waits_for_it(self):
        overlay, entries = self.fake("wait")
        self.assertTrue(wait_until(lambda: entries(), timeout=10))
        time.sleep(0.5)
        self.assertEqual(overlay.end(signal.SIGINT), 0)
        ended = time.monotonic()
        record = {key: value for entry in entries() for key, value in entry.items()}
        self.assertIn("inputClosed", record)
        self.assertIn("exited", record)  # it waited for the monitor's own orderly end
        self.assertLess(record["exited"], ended)
        self.assertEqual(len([e for e in entries() if "started" in e]), 1)
        self.assertNotIn("starting it again", overlay.stderr.decode())


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--overlay", required=True)
    parser.add_argument("--monitor", required=True)
    OPTIONS, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
