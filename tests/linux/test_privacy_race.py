"""Keys typed at full speed right after the focus moves between a text field and a password
field: no state line may ever show a key that the application delivered to the password field,
nor an anchor on it. The ground truth is the application's own record of which field had the
focus when each key arrived.

The sequence is random with a fixed seed (printed on failure); set DTM_RACE_SEED to replay one.
"""
import os
import random
import time
import unittest

import desktop
from desktop import TestApplication, TypingTest, xdotool

# Keys typed into the password field and keys typed into the text field never overlap, so a
# published key tells where it was typed.
SECRET_KEYS = "qwzx"
ORDINARY_KEYS = "asdf"
KEY_IDS = {c: c for c in SECRET_KEYS + ORDINARY_KEYS}


class PrivacyRace(TypingTest, unittest.TestCase):
    @classmethod
    def make_application(cls):
        return TestApplication("--fields", "entry,password")

    def click(self, field):
        rect = self.app.where()["fields"][field]
        xdotool("mousemove", int(rect["x"] + rect["width"] / 2),
                int(rect["y"] + rect["height"] / 2), "click", 1)

    def test_keys_typed_into_the_password_field_are_never_published(self):
        seed = int(os.environ.get("DTM_RACE_SEED", "20261216"))
        rng = random.Random(seed)
        where = self.app.where()
        password_rect = where["fields"]["password"]
        self.app.focus("entry")
        time.sleep(0.3)
        focus = "entry"
        since = self.monitor.mark()
        typed = 0
        for _ in range(60):
            move = rng.choice(["Tab", "shift+Tab", "click"])
            if move == "click":
                focus = rng.choice(["entry", "password"])
                self.click(focus)
            else:
                xdotool("key", "--delay", 0, move)
                focus = "password" if focus == "entry" else "entry"
            keys = "".join(rng.choice(SECRET_KEYS if focus == "password" else ORDINARY_KEYS)
                           for _ in range(rng.randint(2, 6)))
            xdotool("type", "--delay", rng.randint(0, 20), keys)
            typed += len(keys)
            time.sleep(rng.choice([0.0, 0.01, 0.05]))
        time.sleep(0.5)
        self.monitor.collect(timeout=0.5)

        # The application's record must agree with where the keys were meant to go: otherwise
        # the sequence itself went wrong and proves nothing.
        received = [k for k in self.app.request("keys")["keys"] if k[0] in KEY_IDS]
        self.assertGreaterEqual(len(received), typed, f"seed {seed}")
        for key, field in received:
            expected = "password" if key in SECRET_KEYS else "entry"
            self.assertEqual(field, expected, f"seed {seed}: {key!r} reached {field}")

        shown = 0
        for message in self.monitor.messages[since:]:
            leaked = [k for k in message["pressed"] if k in SECRET_KEYS]
            self.assertEqual(leaked, [], f"seed {seed}: {message}")
            if message["visible"]:
                shown += 1
                anchor = message["anchor"]
                inside = (password_rect["x"] - 2 <= anchor["x"] <= password_rect["x"] +
                          password_rect["width"] and password_rect["y"] - 2 <= anchor["y"] <=
                          password_rect["y"] + password_rect["height"])
                self.assertFalse(inside, f"seed {seed}: anchor on the password field: {message}")
        # Typing in the text field was seen: the test is not passing by showing nothing.
        self.assertGreater(shown, 10, f"seed {seed}")


if __name__ == "__main__":
    desktop.run_tests()
