"""The toolkit matrix: the whole program typed into by XTest, against a test application of each
toolkit that reports its own fields and caret (toolkit_app.py), compared message by message.

A toolkit's test class names its application and, per field, what the anchor must be: "caret"
(within 2 px of the drawn caret) or "field" (where the toolkit gives no right caret, the field
itself). The multi-line field is checked on its first and on a later line."""
import time

from desktop import (AccessibilityBusWatch, Application, Monitor, TypingTest, near, wait_until,
                     xdotool)

# How close a published caret must be to the drawn one, and a field to the widget, in pixels.
CARET_TOLERANCE = 2
FIELD_TOLERANCE = 1
# How soon the anchor must follow a window move or a field resize, in seconds.
FOLLOW_WITHIN = 0.2


def visible(message):
    return message.get("type") == "state" and message.get("visible") is True


def summary(messages):
    """The parts of state messages that tell what went wrong, without the layout."""
    return [{k: v for k, v in m.items() if k != "layout"} for m in messages]


def close_rect(a, b, tolerance):
    return all(near(a.get(k, -1e9), b[k], tolerance) for k in ("x", "y", "width", "height"))


class ToolkitMatrix(TypingTest):
    """Mixed into a unittest.TestCase with SCRIPT, ENVIRONMENT and ANCHORS ({field: kind})."""

    SCRIPT = None
    ENVIRONMENT = {}
    ANCHORS = {}

    @classmethod
    def make_application(cls):
        return Application(cls.SCRIPT, environment=cls.ENVIRONMENT)

    def expected_anchor(self, field, truth):
        if self.ANCHORS[field] == "caret":
            return "caret", truth["caret"], CARET_TOLERANCE
        return "field", truth["fields"][field], FIELD_TOLERANCE

    def at_truth(self, field):
        """A predicate: a visible message whose anchor and field match what the application
        reports now."""
        truth = self.app.where()
        kind, rect, tolerance = self.expected_anchor(field, truth)

        def matches(message):
            anchor = message.get("anchor", {})
            if not visible(message) or message.get("anchorKind") != kind:
                return False
            if kind == "caret":
                position = near(anchor.get("x", -99), rect["x"], tolerance) and near(
                    anchor.get("y", -99), rect["y"], tolerance)
                return position and near(anchor["height"], rect["height"], tolerance)
            return close_rect(anchor, rect, tolerance)

        return matches, truth

    def assert_anchor(self, field, since):
        matches, truth = self.at_truth(field)
        message = self.monitor.wait_for(matches, timeout=5, since=since)
        self.assertIsNotNone(message, (truth, summary(self.monitor.messages[since:])))
        self.assertTrue(close_rect(message["field"], truth["fields"][field], FIELD_TOLERANCE),
                        (message["field"], truth["fields"][field]))
        return message

    def test_each_field_shows_its_anchor_and_return_ends_typing(self):
        for field in self.ANCHORS:
            with self.subTest(field=field):
                since = self.start_typing(field)
                time.sleep(0.3)
                self.assert_anchor(field, since)
                self.end_typing()

    def test_the_multi_line_anchor_on_a_later_line(self):
        since = self.start_typing("text", "one")
        self.assert_anchor("text", since)
        for line in ("two", "three"):
            xdotool("key", "Return")
            since = self.monitor.mark()
            xdotool("type", "--delay", 40, line)
            time.sleep(0.3)
            message = self.assert_anchor("text", since)
        if self.ANCHORS["text"] == "caret":
            self.assertGreater(message["anchor"]["y"], message["field"]["y"] + message["anchor"]["height"])
        self.end_typing()

    def test_each_key_shows_the_caret_after_it_at_once(self):
        """These toolkits handle a key before they answer what it did, so the state of the key
        itself shows the caret after the typed character: nothing trails the typing."""
        fields = [field for field, kind in self.ANCHORS.items() if kind == "caret"]
        for field in fields:
            with self.subTest(field=field):
                since = self.start_typing(field, "ab")
                self.assert_anchor(field, since)
                time.sleep(0.3)
                for character in "cdef":
                    since = self.monitor.mark()
                    xdotool("key", character)
                    first = self.monitor.wait_for(
                        lambda m: visible(m) and character in m.get("pressed", []), timeout=5,
                        since=since)
                    self.assertIsNotNone(first, summary(self.monitor.messages[since:]))
                    time.sleep(0.2)
                    matches, truth = self.at_truth(field)
                    self.assertTrue(matches(first), (truth["caret"], summary([first])))
                self.end_typing()

    def test_a_caret_at_the_start_shows_unless_the_field_is_empty(self):
        since = self.start_typing("entry", "abc")
        self.assert_anchor("entry", since)
        xdotool("key", "Home")
        since = self.monitor.mark()
        time.sleep(0.3)
        self.assert_anchor("entry", since)
        xdotool("key", "Delete", "Delete", "Delete")
        since = self.monitor.mark()
        time.sleep(0.3)
        field = self.app.where()["fields"]["entry"]
        emptied = self.monitor.wait_for(
            lambda m: visible(m) and m.get("anchorKind") == "field" and
            close_rect(m["anchor"], field, FIELD_TOLERANCE), timeout=5, since=since)
        self.assertIsNotNone(emptied, summary(self.monitor.messages[since:]))
        self.end_typing()

    def test_a_new_monitor_is_no_listener_of_the_application(self):
        """From a monitor's start through its first keys, the application takes it for no
        listener of its events and sends no key to the registry: a listener makes the toolkit
        bridge wait on the registry for every key, and its leaving during that wait crashes some
        applications."""
        cls = type(self)
        with AccessibilityBusWatch() as bus:
            cls.monitor.close_cleanly()
            cls.monitor = Monitor.started(cls.binary)
            since = self.start_typing("entry", "abcdef")
            self.assert_anchor("entry", since)
            time.sleep(0.3)
        self.assertEqual(bus.listeners_taken(), [])
        self.assertEqual(bus.calls_to("NotifyListenersSync"), [])
        self.end_typing()

    def test_heartbeats_ask_for_no_caret_and_no_extents_while_nobody_types(self):
        """Between typing, the once-a-second refresh confirms the focus, not the caret, and the
        field's extents stand until the next key: a toolkit may answer where something is only
        after a round trip to the X server."""
        since = self.start_typing("entry", "ab")
        self.assert_anchor("entry", since)
        self.end_typing()
        time.sleep(1.2)  # the first refresh after typing may still read ahead what typing read
        with AccessibilityBusWatch() as bus:
            time.sleep(2.3)
        self.assertTrue(bus.calls_to("GetState") or bus.calls_to("GetExtents"), bus.calls)
        self.assertEqual(bus.calls_to("GetCharacterExtents"), [])
        self.assertLessEqual(len(bus.calls_to("GetExtents")), 1, bus.calls)
        self.assertEqual([body for body in bus.bodies if "CaretOffset" in body], [])

    def test_held_keys_are_listed(self):
        since = self.start_typing("entry", "a")
        try:
            xdotool("keydown", "s")
            xdotool("keydown", "shift")
            held = self.monitor.wait_for(lambda m: visible(m) and m["pressed"] == ["s", "shiftLeft"],
                                         timeout=5, since=since)
            self.assertIsNotNone(held, summary(self.monitor.messages[since:]))
        finally:
            time.sleep(0.3)  # held past the shift-tap time
            xdotool("keyup", "shift")
            xdotool("keyup", "s")
        self.end_typing()

    def follow(self, field, change, undo, typing, attempts=1):
        """Types into the field, applies `change`, and checks that the published field follows:
        within FOLLOW_WITHIN of the change while the user pauses (`typing` False), or on the very
        next key while the user types on (`typing` True). Then the anchor must match again.
        The time is measured from the moment the change was asked for, so it includes the
        window manager's and the application's share; on a loaded machine the scheduler may
        delay any of them, so a late answer is tried again, up to `attempts` times, while a
        wrong or missing one fails at once."""
        since = self.start_typing(field, "abc")
        self.assert_anchor(field, since)
        delays = []
        try:
            for _ in range(attempts):
                before = self.app.where()["fields"][field]
                since = self.monitor.mark()
                change()
                changed_at = time.monotonic()
                wait_until(lambda: self.app.where()["fields"][field] != before, timeout=5)
                after = self.app.where()["fields"][field]
                if typing:
                    xdotool("type", "--delay", 40, "de")

                def moved(message):
                    return (visible(message) and "field" in message and
                            close_rect(message["field"], after, FIELD_TOLERANCE))

                message = self.monitor.wait_for(moved, timeout=5, since=since)
                self.assertIsNotNone(message, (after, summary(self.monitor.messages[since:])))
                if typing:
                    # The first line with the first key typed after the change ("d").
                    first = next(m for m in self.monitor.messages[since:]
                                 if visible(m) and "d" in m.get("pressed", []))
                    # It shows the new field, or none while the toolkit answers no extents in
                    # the middle of the change: never the old one.
                    self.assertTrue(moved(first) or "field" not in first,
                                    ("the first key after the change shows it", first))
                    break
                delays.append(message["_received"] - changed_at)
                if delays[-1] < FOLLOW_WITHIN:
                    break
                undo()
                xdotool("type", "--delay", 40, "x")
            if not typing:
                self.assertLess(min(delays), FOLLOW_WITHIN, delays)
            since = self.monitor.mark()
            xdotool("type", "--delay", 40, "f")
            time.sleep(0.3)
            self.assert_anchor(field, since)
        finally:
            undo()
            time.sleep(0.3)
        self.end_typing()

    def test_the_anchor_follows_a_window_move(self):
        window = self.app.window()
        home = lambda: xdotool("windowmove", "--sync", window, 120, 100)  # noqa: E731
        home()
        time.sleep(0.3)
        self.follow("entry", lambda: xdotool("windowmove", window, 300, 250), home, typing=False,
                    attempts=3)

    def test_the_anchor_follows_a_field_resize(self):
        field = self.app.where()["fields"]["text"]
        self.follow("text", lambda: self.app.request("resize text 300 80"),
                    lambda: self.app.request(f"resize text 360 {field['height']}"), typing=True)

    def test_password_fields_never_show_keys_or_an_anchor(self):
        self.assert_never_shows_typing("password")
