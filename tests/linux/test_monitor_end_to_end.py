"""The whole program on a real desktop: keys typed through XTest into the test application, the
state stream compared with what the application itself reports."""
import json
import subprocess
import time
import unittest

import desktop
from desktop import TypingTest, near, xdotool


def registered_events():
    """The event registrations the accessibility registry holds, as dbus-send prints them."""
    address = subprocess.run(
        ["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply=literal",
         "/org/a11y/bus", "org.a11y.Bus.GetAddress"], capture_output=True, text=True,
        check=True, timeout=10).stdout.strip()
    reply = subprocess.run(
        ["dbus-send", "--bus=" + address, "--dest=org.a11y.atspi.Registry", "--print-reply=literal",
         "/org/a11y/atspi/registry", "org.a11y.atspi.Registry.GetRegisteredEvents"],
        capture_output=True, text=True, check=True, timeout=10).stdout
    return reply.replace("array [", "").replace("]", "").strip()


def visible(message):
    return message.get("type") == "state" and message.get("visible") is True


class MonitorTest(TypingTest, unittest.TestCase):
    def test_typing_in_the_entry_shows_the_caret(self):
        since = self.start_typing("entry")
        time.sleep(0.3)
        truth = self.app.where()
        caret, field = truth["caret"], truth["fields"]["entry"]

        def at_caret(message):
            anchor = message.get("anchor", {})
            return (visible(message) and message.get("anchorKind") == "caret" and
                    near(anchor.get("x", -99), caret["x"], 2) and
                    near(anchor.get("y", -99), caret["y"], 2))

        message = self.monitor.wait_for(at_caret, timeout=5, since=since)
        self.assertIsNotNone(message, self.monitor.messages[since:])
        self.assertTrue(near(message["anchor"]["height"], caret["height"], 2))
        self.assertEqual(message["field"], {"x": field["x"], "y": field["y"],
                                            "width": field["width"], "height": field["height"]})
        self.assertTrue(message["accessibility"] and message["inputMonitoring"] and message["monitoring"])
        self.assertEqual(message["layout"]["id"], "us")
        # Registered for no event: a registration of any kind would make the application send
        # each key to the registry and wait for its answer.
        self.assertEqual(registered_events(), "")
        self.end_typing()

    def test_held_keys_are_listed_while_typing(self):
        since = self.start_typing("entry", "a")
        try:
            xdotool("keydown", "s")
            xdotool("keydown", "shift")
            held = self.monitor.wait_for(
                lambda m: visible(m) and m["pressed"] == ["s", "shiftLeft"], timeout=5, since=since)
            self.assertIsNotNone(held, self.monitor.messages[since:])
        finally:
            # Held past the shift-tap time, so releasing it is no tap.
            time.sleep(0.3)
            xdotool("keyup", "shift")
            xdotool("keyup", "s")
        released = self.monitor.wait_for(lambda m: visible(m) and m["pressed"] == [], timeout=5,
                                         since=self.monitor.messages.index(held) + 1)
        self.assertIsNotNone(released)
        self.end_typing()

    def test_return_and_pointer_moves_end_typing(self):
        for ending in (["key", "Return"], ["key", "KP_Enter"], ["mousemove_relative", 7, 7]):
            with self.subTest(ending=ending):
                since = self.start_typing("entry", "ab")
                self.assertIsNotNone(self.monitor.wait_for(visible, timeout=5, since=since))
                since = self.monitor.mark()
                xdotool(*ending)
                ended = self.monitor.wait_for(lambda m: not m["visible"], timeout=5, since=since)
                self.assertIsNotNone(ended)
                self.assertEqual(ended["pressed"], [])
                self.assertNotIn("anchor", ended)

    def test_password_and_read_only_fields_never_show_typing(self):
        for field in ("password", "readonly"):
            with self.subTest(field=field):
                self.assert_never_shows_typing(field)

    def test_shift_tap_pauses_and_resumes_the_field(self):
        since = self.start_typing("entry", "abc")
        self.assertIsNotNone(self.monitor.wait_for(visible, timeout=5, since=since))
        since = self.monitor.mark()
        xdotool("key", "shift")
        paused = self.monitor.wait_for(lambda m: not m["visible"], timeout=5, since=since)
        self.assertIsNotNone(paused)
        since = self.monitor.mark()
        xdotool("type", "--delay", 40, "de")
        time.sleep(0.5)
        self.monitor.collect()
        self.assertFalse(any(visible(m) for m in self.monitor.messages[since:]))
        xdotool("key", "shift")
        resumed = self.monitor.wait_for(visible, timeout=5, since=since)
        self.assertIsNotNone(resumed)
        self.end_typing()

    def test_moving_the_focus_raises_the_focus_id(self):
        since = self.start_typing("entry", "x")
        first = self.monitor.wait_for(visible, timeout=5, since=since)
        self.assertIsNotNone(first)
        since = self.start_typing("text", "y")
        second = self.monitor.wait_for(visible, timeout=5, since=since)
        self.assertIsNotNone(second)
        self.assertGreater(second["focusID"], first["focusID"])
        self.assertEqual(second["field"]["y"], self.app.where()["fields"]["text"]["y"])
        self.end_typing()

    def test_layout_follows_the_server_keymap(self):
        try:
            since = self.monitor.mark()
            subprocess.run(["setxkbmap", "de"], check=True, timeout=20)
            german = self.monitor.wait_for(lambda m: m["layout"].get("id") == "de", timeout=5,
                                           since=since)
            self.assertIsNotNone(german)
            labels = german["layout"]["labels"]
            self.assertEqual(german["layout"]["name"], "German")
            self.assertEqual((labels["y"], labels["z"]), ("z", "y"))
            self.assertEqual(labels["equal"], "\u00b4")  # a dead key, shown spacing
            self.assertEqual(labels["backquote"], "^")
            self.assertEqual(labels["semicolon"], "\u00f6")
        finally:
            subprocess.run(["setxkbmap", "us"], check=True, timeout=20)
        back = self.monitor.wait_for(lambda m: m["layout"].get("id") == "us", timeout=5,
                                     since=self.monitor.mark() - 1)
        self.assertIsNotNone(back)

    def test_diagnose_describes_a_named_source(self):
        result = subprocess.run([self.binary, "--diagnose", "--source", "de(nodeadkeys)", "--shift"],
                                capture_output=True, timeout=30)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        report = json.loads(result.stdout)
        self.assertEqual(report["keyboardType"], 41)
        self.assertTrue(report["isoKeyboard"] and report["accessibility"] and report["inputMonitoring"])
        layout = report["layout"]
        self.assertEqual((layout["id"], layout["name"], layout["available"]),
                         ("de(nodeadkeys)", "German (no dead keys)", True))
        labels = layout["labels"]
        for key, caption in {"y": "Z", "z": "Y", "digit1": "!", "digit3": "\u00a7",
                             "backquote": "\u00b0", "isoIntl": ">", "equal": "`"}.items():
            self.assertEqual(labels[key], caption, key)
        missing = subprocess.run([self.binary, "--diagnose", "--source", "xx(nothing)"],
                                 capture_output=True, timeout=30)
        self.assertEqual(missing.returncode, 1)
        self.assertEqual(json.loads(missing.stdout), {"error": "Input source unavailable"})

    def test_position_pointer_moves_the_real_pointer(self):
        result = subprocess.run([self.binary, "--position-pointer", "345", "678"],
                                capture_output=True, timeout=30)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(json.loads(result.stdout), {"positioned": True, "x": 345.0, "y": 678.0})
        location = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True,
                                  text=True, check=True).stdout
        self.assertIn("X=345\n", location)
        self.assertIn("Y=678\n", location)

    def test_z_a_stopped_application_does_not_stop_the_heartbeat(self):
        since = self.start_typing("entry", "ab")
        self.assertIsNotNone(self.monitor.wait_for(visible, timeout=5, since=since))
        self.app.process.send_signal(19)  # SIGSTOP
        try:
            since = self.monitor.mark()
            xdotool("type", "--delay", 100, "cdef")
            time.sleep(4)
            self.monitor.collect()
            received = [m["_received"] for m in self.monitor.messages[since:]]
            self.assertGreaterEqual(len(received), 3)
            gaps = [b - a for a, b in zip(received, received[1:])]
            self.assertLess(max(gaps), 2.0, gaps)
        finally:
            self.app.process.send_signal(18)  # SIGCONT
        self.end_typing()


if __name__ == "__main__":
    desktop.run_tests()
