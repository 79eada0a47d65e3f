"""The backend survives the desktop's parts going away and picks them up again when they come
back: a window manager that dies, the accessibility bus, the X server itself."""
import os
import signal
import subprocess
import time
import unittest

import desktop
from desktop import LineProcess, TestApplication, end_tree, wait_until


def read(path):
    try:
        with open(path) as file:
            return file.read()
    except OSError:
        return ""


class FaultTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.app = TestApplication()
        cls.probe = LineProcess([desktop.arguments().probe])
        cls.started = []

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()
        cls.probe.close()
        for process in reversed(cls.started):
            end_tree(process.pid)
            process.wait(timeout=10)
        assert cls.probe.stderr == b"", cls.probe.stderr

    def permission(self, name):
        self.probe.request("pump 50")
        return self.probe.request("permissions")[name]

    def test_a_stale_window_manager_properties_are_not_trusted(self):
        self.app.focus("entry")
        self.assertEqual(self.probe.request("frontmost")["pid"], self.app.pid)
        end_tree(int(os.environ["PRIVATE_DESKTOP_WM_PID"]))
        time.sleep(0.3)
        windows = self.probe.request("windows")["windows"]
        self.assertIn(self.app.pid, [w["pid"] for w in windows])
        self.assertTrue(all(w["layer"] in (0, 101) for w in windows))
        # Without a window manager the input focus decides; answering at all is what counts.
        self.assertIn("pid", self.probe.request("frontmost"))

    def test_b_accessibility_bus_goes_and_comes_back(self):
        self.assertTrue(self.permission("accessibility"))
        launcher = os.environ["PRIVATE_DESKTOP_A11Y_LAUNCHER"]
        end_tree(int(os.environ["PRIVATE_DESKTOP_A11Y_PID"]))
        self.assertTrue(wait_until(lambda: not self.permission("accessibility"), timeout=5))
        # Everything that reads the bus fails quietly meanwhile.
        self.assertEqual(self.probe.request("focus"), {"application": None})
        replacement = subprocess.Popen([launcher, "--launch-immediately"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started.append(replacement)
        wait_until(lambda: subprocess.run(
            ["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], capture_output=True).returncode == 0, timeout=5)
        subprocess.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply",
                        "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                        "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true"],
                       check=True, capture_output=True, timeout=10)
        self.assertTrue(wait_until(lambda: self.permission("accessibility"), timeout=6))

    def test_c_display_goes_and_comes_back(self):
        self.assertTrue(self.permission("inputMonitoring"))
        display = os.environ["DISPLAY"]
        xvfb = [int(pid) for pid in subprocess.run(["ps", "-o", "pid=", "--ppid", str(os.getppid())],
                                                   capture_output=True, text=True).stdout.split()
                if read(f"/proc/{pid}/comm").strip() == "Xvfb"]
        self.assertEqual(len(xvfb), 1)
        os.kill(xvfb[0], signal.SIGTERM)
        self.assertTrue(wait_until(lambda: not self.permission("inputMonitoring"), timeout=5))
        self.assertEqual(self.probe.request("windows"), {"windows": None})
        self.assertEqual(self.probe.request("warp 10 10")["status"], 1000)
        server = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten",
                                   "tcp", "-noreset"], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self.started.append(server)
        self.assertTrue(wait_until(lambda: self.permission("inputMonitoring"), timeout=8))
        self.assertEqual(self.probe.request("warp 10 20"), {"status": 0, "x": 10, "y": 20})
        self.assertEqual(self.probe.request("layout current 0")["id"], "us")


if __name__ == "__main__":
    desktop.run_tests()
