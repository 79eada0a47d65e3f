"""An application that stops answering costs the monitor at most a short timeout now and then:
the monitor keeps publishing while the application is frozen, shows no typing it cannot see,
and shows typing in it again soon after it answers again."""
import os
import signal
import time
import unittest

import desktop
from desktop import TypingTest, xdotool


class FrozenApplication(TypingTest, unittest.TestCase):
    def test_a_frozen_application_stalls_nothing_and_is_heard_again(self):
        since = self.start_typing("entry")
        shown = self.monitor.wait_for(lambda m: m["visible"] and m.get("anchorKind") == "caret",
                                      timeout=5, since=since)
        self.assertIsNotNone(shown, "typing was never shown before the freeze")

        os.kill(self.app.pid, signal.SIGSTOP)
        try:
            since = self.monitor.mark()
            frozen_at = time.monotonic()
            # Faster than one timeout per key: a monitor that waited for every key would fall
            # seconds behind.
            xdotool("type", "--delay", 20, "abcdefghijklmnopqrstuvwxyzabcd")
            time.sleep(2.5)
            self.monitor.collect()
            seen = self.monitor.messages[since:]
            self.assertTrue(seen, "nothing was published while the application was frozen")
            # Lines keep coming: every request waits a short timeout at most, and the frozen
            # application is then skipped rather than waited for on every key.
            arrivals = [frozen_at] + [m["_received"] for m in seen]
            gaps = [later - earlier for earlier, later in zip(arrivals, arrivals[1:])]
            self.assertLess(max(gaps), 1.6, gaps)
            self.assertFalse(seen[-1]["visible"], seen[-1])
            self.assertNotIn("anchor", seen[-1])
        finally:
            os.kill(self.app.pid, signal.SIGCONT)

        # The keys typed meanwhile reach the application once it runs again.
        desktop.wait_until(lambda: self.app.where()["focus"] == "entry", timeout=5)
        since = self.monitor.mark()
        xdotool("type", "--delay", 100, "again")
        back = self.monitor.wait_for(lambda m: m["visible"] and m.get("anchorKind") == "caret",
                                     timeout=5, since=since)
        self.assertIsNotNone(back, "typing was not shown again after the application thawed")


if __name__ == "__main__":
    desktop.run_tests()
