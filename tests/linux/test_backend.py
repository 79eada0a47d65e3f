"""The Linux backend through the platform seam (the probe), checked against the test
application's own account of its fields and caret, and against the X server."""
import os
import re
import signal
import subprocess
import time
import unittest

import desktop
from desktop import LineProcess, TestApplication, kill_and_wait, near, wait_until, xdotool

KEY_DOWN, KEY_UP, FLAGS_CHANGED, LEFT_DOWN, MOVED, LEFT_DRAGGED = 10, 11, 12, 1, 5, 6
SHIFT, LEFT_SHIFT = 0x20000, 0x2


# A client that registers for focus events, as a screen reader does.
OTHER_CLIENT = """
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
listener = Atspi.EventListener.new(lambda event: None)
listener.register("focus:")
print("registered", flush=True)
Atspi.event_main()
"""


class BackendTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.app = TestApplication()
        cls.probe = LineProcess([desktop.arguments().probe])

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()
        cls.probe.close()
        # Nothing is ever written to standard error.
        assert cls.probe.stderr == b"", cls.probe.stderr

    def focus_and_type(self, name, text=""):
        self.app.focus(name)
        if text:
            xdotool("type", "--delay", 20, text)
        # The backend learns focus changes from events: let them arrive.
        self.probe.request("pump 150")

    def test_permissions_and_keyboard(self):
        answer = self.probe.request("permissions")
        self.assertEqual(answer, {"accessibility": True, "inputMonitoring": True, "secure": False,
                                  "keyboardType": 41, "iso": True})

    def test_entry_caret_and_field_match_the_application(self):
        self.app.request("clear entry")
        self.focus_and_type("entry", "hello")
        focus = self.probe.request("focus")
        truth = self.app.where()
        self.assertEqual(focus["pid"], self.app.pid)
        self.assertEqual(focus["AXRole"], "AXTextField")
        self.assertEqual(focus["AXValue"], "hello")
        self.assertEqual(focus["AXSelectedTextRange"], {"location": 5, "length": 0})
        self.assertTrue(focus["AXEditable"] and focus["AXEnabled"] and focus["settable"])
        self.assertTrue(focus["sameElementTwice"])
        self.assertEqual(focus["window"], "AXWindow")
        field = truth["fields"]["entry"]
        self.assertEqual(focus["AXPosition"], {"x": field["x"], "y": field["y"]})
        self.assertEqual(focus["AXSize"], {"width": field["width"], "height": field["height"]})
        caret = truth["caret"]
        self.assertTrue(near(focus["caret"]["x"], caret["x"], 1), (focus["caret"], caret))
        self.assertTrue(near(focus["caret"]["y"], caret["y"], 1), (focus["caret"], caret))
        self.assertTrue(near(focus["caret"]["height"], caret["height"], 1))

    def test_an_application_busy_for_a_moment_is_heard_again_at_once(self):
        self.app.request("clear entry")
        self.focus_and_type("entry", "ab")
        self.assertEqual(self.probe.request("focus")["AXRole"], "AXTextField")
        self.app.process.send_signal(signal.SIGSTOP)
        try:
            self.probe.request("pump 100")  # nothing read before is reused
            # A request times out: the application is skipped from now on...
            self.assertIsNone(self.probe.request("focus").get("AXRole"))
        finally:
            self.app.process.send_signal(signal.SIGCONT)
        resumed = time.monotonic()

        def heard():
            self.probe.request("pump 20")
            return self.probe.request("focus").get("AXRole") == "AXTextField"

        # ...until it answers again, well before the skipping's second is over.
        self.assertTrue(wait_until(heard, timeout=3, interval=0.01))
        self.assertLess(time.monotonic() - resumed, 0.8)

    def test_field_follows_a_window_move(self):
        self.focus_and_type("entry")
        before = self.probe.request("focus")["AXPosition"]
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid),
                                 "--name", "Typing test"], capture_output=True,
                                text=True).stdout.split()[0]
        try:
            xdotool("windowmove", "--sync", window, 300, 250)
            moved = wait_until(lambda: self.app.where()["fields"]["entry"]["x"] != before["x"])
            self.assertTrue(moved)
            self.probe.request("pump 100")
            field = self.app.where()["fields"]["entry"]
            self.assertEqual(self.probe.request("focus")["AXPosition"], {"x": field["x"], "y": field["y"]})
        finally:
            xdotool("windowmove", "--sync", window, 120, 100)
            wait_until(lambda: self.app.where()["fields"]["entry"]["x"] == before["x"])
            self.probe.request("pump 100")

    def test_each_kind_of_field(self):
        cases = {
            # name: role, subrole, editable, settable, protected
            "text": ("AXTextArea", None, True, True, None),
            "password": ("AXTextField", "AXSecureTextField", True, True, True),
            "readonly": ("AXTextField", None, False, False, None),
            "button": ("AXButton", None, False, False, None),
        }
        for name, (role, subrole, editable, settable, protected) in cases.items():
            with self.subTest(field=name):
                self.focus_and_type(name)
                focus = self.probe.request("focus")
                self.assertEqual(focus["AXRole"], role)
                self.assertEqual(focus["AXSubrole"], subrole)
                self.assertEqual(focus["AXEditable"], editable)
                self.assertEqual(focus["settable"], settable)
                self.assertEqual(focus["AXProtectedContent"], protected)
                field = self.app.where()["fields"][name]
                self.assertEqual(focus["AXPosition"], {"x": field["x"], "y": field["y"]})

    def test_text_view_caret_follows_new_lines(self):
        self.app.request("clear text")
        self.focus_and_type("text", "one")
        xdotool("key", "Return")
        xdotool("type", "two")
        self.probe.request("pump 100")
        focus = self.probe.request("focus")
        caret = self.app.where()["caret"]
        self.assertEqual(focus["AXSelectedTextRange"], {"location": 7, "length": 0})
        self.assertTrue(near(focus["caret"]["x"], caret["x"], 1), (focus["caret"], caret))
        self.assertTrue(near(focus["caret"]["y"], caret["y"], 1), (focus["caret"], caret))

    def test_focus_changes_are_notified_once_each(self):
        # The backend registers for no event; applications send focus events only while another
        # client (a screen reader) has registered for them, and then each change is notified.
        other_client = subprocess.Popen(
            ["/usr/bin/python3", "-c", OTHER_CLIENT], stdout=subprocess.PIPE, text=True)
        self.addCleanup(kill_and_wait, other_client)
        self.assertEqual(other_client.stdout.readline().strip(), "registered")
        self.focus_and_type("entry")
        self.probe.send("observe 1500")
        self.assertIn("observing", self.probe.next_message())
        self.app.focus("text")
        time.sleep(0.2)
        self.app.focus("text")  # no change
        time.sleep(0.2)
        self.app.focus("password")
        self.assertEqual(self.probe.next_message(timeout=10), {"notifications": 2})

    def test_keys_and_pointer_arrive_as_events(self):
        self.focus_and_type("entry")
        xdotool("mousemove", 600, 600)
        self.probe.send("listen 8 5000")
        self.assertIn("listening", self.probe.next_message())
        xdotool("type", "--delay", 30, "aB")
        xdotool("mousemove_relative", 5, 5)
        events = self.probe.next_message(timeout=10)["events"]
        summary = [(e["type"], e["keyCode"], e["flags"]) for e in events]
        self.assertEqual(summary[:4], [(KEY_DOWN, 0, 0), (KEY_UP, 0, 0),
                                       (FLAGS_CHANGED, 56, SHIFT | LEFT_SHIFT),
                                       (KEY_DOWN, 11, SHIFT | LEFT_SHIFT)])
        # The injector may release Shift before or after "b"; the flags follow either way.
        self.assertIn(summary[4:6], [[(FLAGS_CHANGED, 56, 0), (KEY_UP, 11, 0)],
                                     [(KEY_UP, 11, SHIFT | LEFT_SHIFT), (FLAGS_CHANGED, 56, 0)]])
        self.assertIn(MOVED, [e["type"] for e in events[6:]])
        keyboard = [e for e in events if e["type"] in (KEY_DOWN, KEY_UP, FLAGS_CHANGED)]
        self.assertTrue(all(e["keyboardType"] == 41 for e in keyboard))
        stamps = [e["timestamp"] for e in events]
        self.assertEqual(stamps, sorted(stamps))

    def test_held_keys_read_as_down(self):
        self.focus_and_type("entry")
        xdotool("keydown", "shift")
        try:
            self.probe.request("pump 100")
            self.assertEqual(self.probe.request("keystate 56"), {"down": True, "flags": SHIFT | LEFT_SHIFT})
        finally:
            xdotool("keyup", "shift")
        self.probe.request("pump 100")
        self.assertEqual(self.probe.request("keystate 56"), {"down": False, "flags": 0})

    def test_layouts_translate_under_modifiers(self):
        cases = [
            # source, modifier byte, {virtual key code: caption}
            ("us", 0, {"0": "a", "6": "z", "16": "y", "18": "1", "10": "`", "50": "<"}),
            ("us", 2, {"0": "A", "18": "!", "10": "~"}),
            ("us", 4, {"0": "A", "18": "1"}),
            ("us", 6, {"0": "a"}),
            ("de", 0, {"6": "y", "16": "z", "10": "^", "24": "\u00b4", "41": "\u00f6"}),
            ("de", 8, {"12": "@", "21": "\u00bc"}),
            ("de(nodeadkeys)", 2, {"6": "Y", "18": "!", "20": "\u00a7", "10": "\u00b0"}),
            ("fr", 0, {"0": "q", "12": "a", "18": "&"}),
        ]
        for source, modifiers, expected in cases:
            with self.subTest(source=source, modifiers=modifiers):
                answer = self.probe.request(f"layout {source} {modifiers}")
                self.assertEqual(answer["id"], source)
                self.assertTrue(answer["hasLayout"])
                for code, caption in expected.items():
                    self.assertEqual(answer["keys"].get(code), caption, code)
        self.assertEqual(self.probe.request("layout de(nodeadkeys) 0")["name"], "German (no dead keys)")
        self.assertEqual(self.probe.request("layout nosuchlayout 0"), {"error": "no source"})

    def test_layout_change_on_the_server_is_noticed(self):
        try:
            subprocess.run(["setxkbmap", "-layout", "us,de", "-variant", ",nodeadkeys"],
                           check=True, timeout=20)
            current = wait_until(lambda: self.probe.request("pump 100") and
                                 self.probe.request("layout current 0")["id"] == "us", timeout=5)
            self.assertTrue(current)
            self.assertEqual(self.probe.request("lockgroup 1"), {"locked": True})
            switched = wait_until(lambda: self.probe.request("pump 100") and
                                  self.probe.request("layout current 0")["id"] == "de(nodeadkeys)",
                                  timeout=5)
            self.assertTrue(switched)
            answer = self.probe.request("layout current 0")
            self.assertEqual(answer["keys"]["6"], "y")
            self.assertEqual(answer["name"], "German (no dead keys)")
            # A configured layout is found without asking for every installed one.
            self.assertEqual(self.probe.request("layout de(nodeadkeys) 0")["id"], "de(nodeadkeys)")
        finally:
            self.probe.request("lockgroup 0")
            subprocess.run(["setxkbmap", "us"], check=True, timeout=20)

    def test_a_key_remapped_on_the_server_shows_its_new_caption(self):
        # A keymap loaded straight into the server (xkbcomp, as remapping tools do) leaves the
        # published rules names as they were: only the server's own keymap tells the change.
        original = subprocess.run(["xkbcomp", "-xkb", os.environ["DISPLAY"], "-"],
                                  capture_output=True, text=True, check=True, timeout=20).stdout
        remapped = re.sub(r"(key <AC01> \{[^}]*symbols\[Group1\]=\s*\[)\s*a,\s*A\s*\]",
                          r"\1 q, Q ]", original)
        self.assertNotEqual(remapped, original)
        try:
            subprocess.run(["xkbcomp", "-", os.environ["DISPLAY"]], input=remapped, text=True,
                           capture_output=True, check=True, timeout=20)
            self.assertTrue(wait_until(lambda: self.probe.request("pump 100") and
                                       self.probe.request("layout current 0")["keys"]["0"] == "q",
                                       timeout=5))
        finally:
            subprocess.run(["setxkbmap", "us"], check=True, timeout=20)

    def test_window_list_and_frontmost_application(self):
        self.focus_and_type("entry")
        windows = self.probe.request("windows")["windows"]
        own = [w for w in windows if w["pid"] == self.app.pid]
        self.assertTrue(own, windows)
        self.assertEqual(own[0]["layer"], 0)
        entry = self.app.where()["fields"]["entry"]
        bounds = own[0]["bounds"]
        self.assertTrue(bounds["x"] <= entry["x"] and entry["x"] + entry["width"] <= bounds["x"] + bounds["width"])
        self.assertTrue(bounds["y"] <= entry["y"] and entry["y"] + entry["height"] <= bounds["y"] + bounds["height"])
        front = self.probe.request("frontmost")
        self.assertEqual(front["pid"], self.app.pid)
        self.assertTrue(front["bundleID"])

    def test_activation_of_another_application_is_reported(self):
        self.focus_and_type("entry")
        self.probe.send("activations 4000")
        self.assertIn("counting", self.probe.next_message())
        other = TestApplication()
        try:
            wait_until(lambda: self.frontmost_is(other.pid), timeout=5)
            time.sleep(0.3)
            window = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                     str(self.app.pid)], capture_output=True,
                                    text=True).stdout.split()[0]
            xdotool("windowactivate", "--sync", window)
        finally:
            self.assertEqual(self.probe.next_message(timeout=10), {"activations": 2})
            other.stop()

    @staticmethod
    def frontmost_is(pid):
        return subprocess.run(["xdotool", "getactivewindow", "getwindowpid"], capture_output=True,
                              text=True).stdout.strip() == str(pid)

    def test_pointer_moves_and_reads_back(self):
        for (x, y), expected in [((300, 400), (300, 400)), ((-50, 99999), (0, 1023)),
                                 ((1279.4, 0.6), (1279, 1))]:
            with self.subTest(target=(x, y)):
                answer = self.probe.request(f"warp {x} {y}")
                self.assertEqual(answer, {"status": 0, "x": expected[0], "y": expected[1]})
                location = subprocess.run(["xdotool", "getmouselocation", "--shell"],
                                          capture_output=True, text=True, check=True).stdout
                self.assertIn(f"X={expected[0]}\n", location)
                self.assertIn(f"Y={expected[1]}\n", location)


if __name__ == "__main__":
    desktop.run_tests()
