"""The monitor reports the accessibility bus going away, or accessibility switched off, as the
permission turning false, keeps running, and reports it true again once a new bus is there or
accessibility is switched on again."""
import json
import os
import subprocess
import time
import unittest

import desktop
from desktop import Monitor, end_tree, wait_until


def set_switch(enabled):
    subprocess.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply",
                    "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                    "string:org.a11y.Status", "string:IsEnabled",
                    "variant:boolean:" + ("true" if enabled else "false")],
                   check=True, capture_output=True, timeout=10)


class AccessibilityBusTest(unittest.TestCase):
    def test_a_switch_turned_off_and_on(self):
        monitor = Monitor(desktop.arguments().binary)
        try:
            self.assertIsNotNone(monitor.wait_for(lambda m: m["accessibility"], timeout=10))
            # Long enough for the switch to be trusted without asking again.
            time.sleep(6)
            set_switch(False)
            since = monitor.mark()
            self.assertIsNotNone(monitor.wait_for(lambda m: not m["accessibility"], timeout=8,
                                                  since=since), "the switch-off was not seen")
            set_switch(True)
            since = monitor.mark()
            self.assertIsNotNone(monitor.wait_for(lambda m: m["accessibility"], timeout=8,
                                                  since=since), "the switch-on was not seen")
        finally:
            set_switch(True)
            self.assertEqual(monitor.close(), 0)
        self.assertEqual(monitor.stderr, b"")

    def test_b_bus_restart(self):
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

    def test_c_the_report_reads_the_switch_whichever_way_the_bus_is_reached(self):
        session = os.environ["DBUS_SESSION_BUS_ADDRESS"]
        # The session bus named directly, and behind an entry of another transport, which is
        # passed over for the next one.
        addresses = [session, "tcp:host=127.0.0.1,port=9;" + session]

        def reported(address):
            completed = subprocess.run([desktop.arguments().binary, "--diagnose"],
                                       capture_output=True, timeout=30,
                                       env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address))
            self.assertEqual((completed.returncode, completed.stderr), (0, b""))
            return json.loads(completed.stdout)["accessibility"]

        try:
            for enabled in (False, True):
                set_switch(enabled)
                for address in addresses:
                    with self.subTest(enabled=enabled, address=address):
                        self.assertIs(reported(address), enabled)
        finally:
            set_switch(True)
        self.assertIs(reported("unix:path=/nonexistent"), False)


if __name__ == "__main__":
    desktop.run_tests()
