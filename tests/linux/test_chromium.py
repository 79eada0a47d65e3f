"""The whole program against Chromium on a real desktop: keys typed through XTest into a page of
our own (browser_page.html), whose fields and caret the page itself reports as ground truth, and
into the browser's address bar. The browser is started once for the whole module."""
import time
import unittest

import desktop
from browser import Browser, chromium_path
from desktop import AccessibilityBusWatch, LineProcess, Monitor, near, wait_until, xdotool


def visible(message):
    return message.get("type") == "state" and message.get("visible") is True


def brief(messages):
    """Messages without their layouts, for failure reports."""
    return [{key: value for key, value in message.items() if key != "layout"}
            for message in messages]


def rect_near(actual, expected, tolerance):
    return actual is not None and expected is not None and all(
        near(actual[key], expected[key], tolerance) for key in ("x", "y", "width", "height"))


@unittest.skipUnless(chromium_path(), "Chromium is not installed")
class ChromiumTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = Browser()
        try:
            loaded = cls.browser.wait_loaded(timeout=120)
            assert loaded is not None, "the page did not load"
            # A click on an empty part of the page gives the page the keyboard focus.
            assert cls.browser.calibrate(700, 650) is not None, "no pointer report"
            xdotool("click", 1)
            cls.probe = LineProcess([desktop.arguments().probe])
            cls.monitor = Monitor(desktop.arguments().binary)
            first = cls.monitor.wait_for(lambda m: m.get("type") == "state", timeout=10)
            assert first is not None, "the monitor wrote nothing"
        except BaseException:
            cls.browser.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.probe.close()
        status = cls.monitor.close()
        crashed = cls.browser.process.poll()
        cls.browser.stop()
        assert crashed is None, "the browser ended while in use: %s" % crashed
        assert status == 0, status
        assert cls.monitor.stderr == b"", cls.monitor.stderr

    # Helpers

    def page(self, name, *arguments):
        report = self.browser.server.command(name, *arguments)
        self.assertIsNotNone(report, "the page did not carry out " + name)
        return report["state"]

    def truth(self):
        """The page's own account, in screen pixels: the focused field, its rectangle, the caret."""
        state = self.page("report")
        return (state["focus"], self.browser.on_screen(state["fields"].get(state["focus"] or "")),
                self.browser.on_screen(state["caret"]))

    def start_in(self, field, content=None):
        """Ends any typing (a pointer move, which also re-reads where the page is on screen), then
        focuses the field with fresh content."""
        self.assertIsNotNone(self.browser.calibrate(700, 650))
        if content is None:
            self.page("clear", field)
        else:
            self.page(*content)
        state = self.page("focus", field)
        self.await_focus(self.browser.on_screen(state["fields"][field]))
        return self.monitor.mark()

    def await_focus(self, rect):
        """Waits until the accessibility bus tells of the focus move (a busy browser may take a
        while): keys typed right after a focus move are another matter."""
        def arrived():
            self.probe.request("pump 30")  # the probe hears events only while its loop runs
            position = self.probe.request("focus").get("AXPosition") or {}
            return near(position.get("x", -9), rect["x"], 1) and near(position.get("y", -9),
                                                                      rect["y"], 1)
        self.assertTrue(wait_until(arrived, timeout=10, interval=0.05), "no focus event")

    def type(self, text):
        xdotool("type", "--delay", 40, text)

    def wait_for_caret(self, since, timeout=5.0):
        """The first state from `since` whose anchor is the caret the page reports (within 2 px)
        and whose field is the focused field's rectangle (within 1 px)."""
        focus, field, caret = None, None, None

        def matches(message):
            nonlocal focus, field, caret
            if not visible(message) or message.get("anchorKind") != "caret":
                return False
            focus, field, caret = self.truth()
            anchor = message["anchor"]
            return (near(anchor["x"], caret["x"], 2) and near(anchor["y"], caret["y"], 2) and
                    near(anchor["height"], caret["height"], 2) and
                    rect_near(message.get("field"), field, 1))

        found = self.monitor.wait_for(matches, timeout=timeout, since=since)
        if found is None:
            focus, field, caret = self.truth()
        self.assertIsNotNone(found, {"truth": (focus, field, caret),
                                     "seen": brief(self.monitor.messages[since:][-5:])})
        return found

    def end_typing(self):
        since = self.monitor.mark()
        xdotool("key", "Return")
        self.assertIsNotNone(self.monitor.wait_for(lambda m: not m["visible"], timeout=5,
                                                   since=since))

    # Tests

    def test_caret_in_each_field_on_the_first_and_a_later_line(self):
        # Return ends typing, so each later line is typed anew after it.
        cases = [("input", ["abc"]), ("textarea", ["first", "second line"]),
                 ("rich", ["one", "two", "three"])]
        for field, lines in cases:
            with self.subTest(field=field):
                since = self.start_in(field)
                for number, line in enumerate(lines):
                    if number:
                        xdotool("key", "Return")
                        since = self.monitor.mark()
                    self.type(line)
                    self.wait_for_caret(since)
                self.end_typing()

    def test_a_new_monitor_is_no_listener_of_the_browser(self):
        # A listener of its events makes the browser wait on the registry for every key, and a
        # listener leaving during that wait crashes the browser process.
        cls = type(self)
        with AccessibilityBusWatch() as bus:
            cls.monitor.close_cleanly()
            cls.monitor = Monitor.started(desktop.arguments().binary)
            since = self.start_in("input")
            self.type("abcdef")
            self.wait_for_caret(since)
        self.assertEqual(bus.listeners_taken(), [])
        self.assertEqual(bus.calls_to("NotifyListenersSync"), [])
        self.end_typing()

    def test_caret_in_a_middle_paragraph_after_moving_up(self):
        since = self.start_in("rich", ("paragraphs", "rich", 4))
        xdotool("key", "Up", "Up", "End")
        self.type("xy")
        message = self.wait_for_caret(since)
        _, field, caret = self.truth()
        self.assertGreater(caret["y"], field["y"] + caret["height"], "not the first paragraph")
        self.assertLess(message["anchor"]["y"], field["y"] + field["height"] - 2 * caret["height"])
        self.end_typing()

    def test_first_key_in_an_empty_field_shows_the_field_then_the_caret(self):
        # An empty field anchors at the field; once the character is in, at the caret.
        for field in ("input", "textarea"):
            with self.subTest(field=field):
                since = self.start_in(field)
                self.type("w")
                caret = self.wait_for_caret(since)
                _, rect, _ = self.truth()
                for message in self.monitor.messages[since:]:
                    if message is caret:
                        break
                    if not visible(message):
                        continue
                    if message["anchorKind"] == "caret":
                        # The browser may report the new character before it moves its caret:
                        # the caret then still stands where the empty field had it, at the start.
                        anchor = message["anchor"]
                        self.assertTrue(rect["x"] <= anchor["x"] <= rect["x"] + 8 and
                                        rect["y"] <= anchor["y"] <= rect["y"] + rect["height"],
                                        brief([message]))
                        continue
                    self.assertEqual(message["anchorKind"], "field", brief([message]))
                    self.assertTrue(rect_near(message["anchor"], rect, 1), brief([message]))
                self.end_typing()

    def test_caret_after_each_key_follows_its_first_state_at_once(self):
        # The browser tells of a typed character only once its page process has handled it, so
        # the state of the key itself may still show the caret before the character. The place
        # after it must follow within a few hundredths of a second, not with the refresh that
        # runs ten times a second while the user types (a tenth of a second behind each key).
        since = self.start_in("input")
        self.type("ab")
        self.wait_for_caret(since)
        delays = []
        for character in "cdefgh":
            since = self.monitor.mark()
            xdotool("key", character)
            first = self.monitor.wait_for(visible, timeout=5, since=since)
            self.assertIsNotNone(first)
            right = self.wait_for_caret(since)
            delays.append(right["_received"] - first["_received"])
            time.sleep(0.25)
        # Read again 15 ms after the key, and 40 ms after that for a browser slow to update: well
        # within 75 ms. The refresh ten times a second alone brought it 85 to 125 ms after.
        delays.sort()
        self.assertLess(delays[len(delays) // 2], 0.075, delays)
        self.end_typing()

    def test_password_input_never_shows_typing(self):
        since = self.start_in("password")
        self.type("secret")
        time.sleep(1.2)  # a heartbeat at least
        self.monitor.collect()
        seen = self.monitor.messages[since:]
        self.assertTrue(seen)
        for message in seen:
            self.assertFalse(message["visible"], message)
            self.assertNotIn("anchor", message)
        xdotool("key", "Return")

    def test_field_follows_a_layout_change_within_two_tenths(self):
        # The browser's own accessibility update takes its time on a loaded machine: of a few
        # layout changes, one at least must be followed within 0.2 s, and none take long.
        since = self.start_in("input")
        self.type("moving")
        first = self.wait_for_caret(since)
        delays = []
        try:
            for shift in (40, 0, 40, 0):
                since = self.monitor.mark()
                report = self.browser.server.command("shift", shift)
                self.assertIsNotNone(report)
                moved = self.browser.on_screen(report["state"]["fields"]["input"])
                self.assertEqual(moved["x"] - first["field"]["x"], shift)
                following = self.monitor.wait_for(
                    lambda m: visible(m) and rect_near(m.get("field"), moved, 1), timeout=5,
                    since=since)
                self.assertIsNotNone(following, brief(self.monitor.messages[since:][-3:]))
                delays.append(following["_received"] - report["_received"])
                if delays[-1] < 0.2:
                    break
        finally:
            self.browser.server.command("shift", 0)
        self.assertLess(min(delays), 0.2, delays)
        self.assertLess(max(delays), 1.0, delays)
        self.end_typing()

    def test_first_field_after_a_page_load_has_its_geometry_at_once(self):
        self.browser.calibrate(700, 650)
        since = self.browser.server.mark()
        self.browser.server.send("reload", "input")
        loaded = self.browser.server.wait_report(lambda r: r.get("reason") == "load", since, 60)
        self.assertIsNotNone(loaded, "the page did not load again")
        self.await_focus(self.browser.on_screen(loaded["state"]["fields"]["input"]))
        since = self.monitor.mark()
        self.type("a")
        first = self.monitor.wait_for(visible, timeout=5, since=since)
        self.assertIsNotNone(first, brief(self.monitor.messages[since:][-3:]))
        _, field, _ = self.truth()
        right = self.monitor.wait_for(lambda m: visible(m) and rect_near(m.get("field"), field, 1),
                                      timeout=5, since=since)
        self.assertIsNotNone(right, brief(self.monitor.messages[since:][-3:]))
        self.assertLess(right["_received"] - first["_received"], 0.2)
        self.end_typing()

    def test_return_and_pointer_moves_end_typing(self):
        for ending in (["key", "Return"], ["mousemove_relative", 9, 9]):
            with self.subTest(ending=ending):
                since = self.start_in("input")
                self.type("ab")
                self.assertIsNotNone(self.monitor.wait_for(visible, timeout=5, since=since))
                since = self.monitor.mark()
                xdotool(*ending)
                ended = self.monitor.wait_for(lambda m: not m["visible"], timeout=5, since=since)
                self.assertIsNotNone(ended)
                self.assertNotIn("anchor", ended)

    def test_z_address_bar_reports_its_suggestion_popup_while_open(self):
        # Last: it takes the keyboard focus away from the page.
        self.browser.calibrate(700, 640)
        xdotool("key", "ctrl+l")
        time.sleep(0.3)
        since = self.monitor.mark()
        self.type("dorvan")
        opened = self.monitor.wait_for(lambda m: visible(m) and "suggestions" in m, timeout=8,
                                       since=since)
        self.assertIsNotNone(opened, brief(self.monitor.messages[since:][-3:]))
        field, popup = opened["field"], opened["suggestions"]
        window = self.browser.window_bounds()
        # Shaped like a drop-down under the address field, inside the browser's window.
        self.assertLessEqual(field["y"] - popup["y"], 40)
        self.assertGreater(popup["y"] + popup["height"], field["y"] + field["height"] + 10)
        self.assertLess(popup["width"], window["width"])
        self.assertTrue(popup["x"] <= field["x"] and
                        field["x"] + field["width"] <= popup["x"] + popup["width"])
        # The popup closes; typing goes on in the address field without it.
        since = self.monitor.mark()
        xdotool("key", "Escape")
        closed = self.monitor.wait_for(lambda m: visible(m) and "suggestions" not in m, timeout=5,
                                       since=since)
        self.assertIsNotNone(closed, brief(self.monitor.messages[since:][-3:]))
        self.assertEqual(closed["focusID"], opened["focusID"])
        # A pointer move ends typing (Return would leave the page).
        since = self.monitor.mark()
        xdotool("mousemove_relative", 5, 5)
        self.assertIsNotNone(self.monitor.wait_for(lambda m: not m["visible"], timeout=5,
                                                   since=since))


if __name__ == "__main__":
    desktop.run_tests()
