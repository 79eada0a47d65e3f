"""The monitor reports the accessibility bus going away as the permission turning false, keeps
running, and reports it true again once a new bus is there."""
import os
import subprocess
import unittest

import desktop
from desktop import Monitor, end_tree, wait_until


class AccessibilityBusTest(unittest.TestCase):
    def test_bus_restart(self):
        monitor = Monitor(desktop.arguments().binary)
        replacement = None
        try:
            self.assertIsNotNone(monitor.wait_for(lambda m: m["accessibility"], timeout=10))
            end_tree(int(os.environ["PRIVATE_DESKTOP_A11Y_PID"]))
            since = monitor.mark()
            self.assertIsNotNone(monitor.wait_for(lambda m: not m["accessibility"], timeout=6,
                                                  since=since))
            replacement = subprocess.Popen([os.environ["PRIVATE_DESKTOP_A11Y_LAUNCHER"],
                                            "--launch-immediately"], stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
            wait_until(lambda: subprocess.run(
                ["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply",
                 "/org/a11y/bus", "org.a11y.Bus.GetAddress"], capture_output=True).returncode == 0,
                timeout=5)
            subprocess.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply",
                            "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                            "string:org.a11y.Status", "string:IsEnabled",
                            "variant:boolean:true"], check=True, capture_output=True, timeout=10)
            since = monitor.mark()
            back = monitor.wait_for(lambda m: m["accessibility"], timeout=8, since=since)
            self.assertIsNotNone(back)
            self.assertTrue(back["inputMonitoring"])
        finally:
            self.assertEqual(monitor.close(), 0)
            if replacement:
                end_tree(replacement.pid)
                replacement.wait(timeout=10)
        self.assertEqual(monitor.stderr, b"")


if __name__ == "__main__":
    desktop.run_tests()
