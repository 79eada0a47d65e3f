"""The process under a host's and an environment's abuse on a real desktop: a display that
stops answering (a stopped X server, a socket that accepts and never answers), end of input while
the display hangs, standard input closed at start, a session bus that accepts and never answers,
and an environment that asks the libraries to talk. Nothing may ever reach standard error."""
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

import desktop
from desktop import Monitor, wait_until


def read(path):
    try:
        with open(path) as file:
            return file.read()
    except OSError:
        return ""


def desktop_xvfb():
    pids = [int(pid) for pid in subprocess.run(["ps", "-o", "pid=", "--ppid", str(os.getppid())],
                                               capture_output=True, text=True).stdout.split()
            if read(f"/proc/{pid}/comm").strip() == "Xvfb"]
    assert len(pids) == 1, pids
    return pids[0]


class MuteDisplay:
    """A TCP display that accepts connections (the kernel does, from its backlog) and never
    answers a byte."""

    def __enter__(self):
        for number in range(60, 100):
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            try:
                listener.bind(("127.0.0.1", 6000 + number))
            except OSError:
                listener.close()
                continue
            listener.listen(16)
            self.listener = listener
            self.display = f"127.0.0.1:{number}"
            return self
        raise unittest.SkipTest("no free display port")

    def __exit__(self, *exc):
        self.listener.close()


class MuteSessionBus:
    """A session bus address whose local socket accepts connections and never answers a byte."""

    def __enter__(self):
        self.directory = tempfile.mkdtemp()
        path = os.path.join(self.directory, "bus")
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(16)
        self.address = "unix:path=" + path
        return self

    def __exit__(self, *exc):
        self.listener.close()
        shutil.rmtree(self.directory)


# How long a one-shot mode may take against a display that does not answer: the promise is about
# two seconds; the margin absorbs a loaded machine.
ONE_SHOT_LIMIT = 5.0


class HostFaults(unittest.TestCase):
    def run_once(self, *options, env=None, stdin=subprocess.DEVNULL, preexec_fn=None):
        started = time.monotonic()
        completed = subprocess.run([desktop.arguments().binary, *options], capture_output=True,
                                   timeout=30, env=env, stdin=stdin, preexec_fn=preexec_fn)
        took = time.monotonic() - started
        self.assertEqual(completed.stderr, b"", options)
        lines = [json.loads(line) for line in completed.stdout.splitlines()]
        return completed.returncode, lines, took

    def finish(self, monitor):
        monitor._reader.join(timeout=5)
        monitor._error_reader.join(timeout=5)
        monitor.process.stdout.close()
        monitor.process.stderr.close()
        self.assertEqual(monitor.stderr, b"")

    def one_shot_modes_fail_in_time(self, env):
        status, lines, took = self.run_once("--position-pointer", "10", "20", env=env)
        print(f"pointer mode against a mute display: {took:.2f} s")
        self.assertEqual((status, lines), (1, [{"positioned": False, "x": 10.0, "y": 20.0}]))
        self.assertLess(took, ONE_SHOT_LIMIT)

        status, lines, took = self.run_once("--diagnose", env=env)
        print(f"diagnostic mode against a mute display: {took:.2f} s")
        self.assertEqual(status, 0)
        self.assertEqual(len(lines), 1)
        self.assertIs(lines[0]["inputMonitoring"], False)
        self.assertLess(took, ONE_SHOT_LIMIT)

    def monitoring_keeps_its_heartbeat_and_ends_with_its_input(self, env):
        monitor = Monitor(desktop.arguments().binary, env=env)
        try:
            first = monitor.wait_for(lambda m: True, timeout=ONE_SHOT_LIMIT)
            self.assertIsNotNone(first, "no first state line")
            self.assertIs(first["inputMonitoring"], False)
            mark = monitor.mark()
            # The heartbeat goes on about once a second.
            self.assertTrue(wait_until(lambda: monitor.mark() >= mark + 2, timeout=6))
            self.assertTrue(all(m["inputMonitoring"] is False for m in monitor.messages))
            closed = time.monotonic()
            monitor.process.stdin.close()
            status = monitor.process.wait(timeout=20)
            took = time.monotonic() - closed
            print(f"monitoring ended {took:.2f} s after the end of input")
            self.assertEqual(status, 0)
            self.assertLess(took, 4.0)
        finally:
            if monitor.process.poll() is None:
                monitor.process.kill()
                monitor.process.wait()
        self.finish(monitor)

    def test_a_socket_that_never_answers_counts_as_no_display(self):
        with MuteDisplay() as mute:
            env = dict(os.environ, DISPLAY=mute.display)
            self.one_shot_modes_fail_in_time(env)
            self.monitoring_keeps_its_heartbeat_and_ends_with_its_input(env)

    def test_b_a_stopped_server_stops_neither_the_heartbeat_nor_the_exit(self):
        xvfb = desktop_xvfb()
        monitor = Monitor(desktop.arguments().binary)
        try:
            self.assertIsNotNone(monitor.wait_for(lambda m: m["inputMonitoring"], timeout=10))
            os.kill(xvfb, signal.SIGSTOP)
            try:
                # The heartbeat goes on whatever the display does. (An idle monitor notices the
                # stop at its next request to the server, which may be a while.)
                mark = monitor.mark()
                self.assertTrue(wait_until(lambda: monitor.mark() >= mark + 3, timeout=8),
                                "the heartbeat stopped with the server")
                self.one_shot_modes_fail_in_time(dict(os.environ))
            finally:
                os.kill(xvfb, signal.SIGCONT)
            self.assertIsNotNone(
                monitor.wait_for(lambda m: m["inputMonitoring"], timeout=10, since=monitor.mark()),
                "the display was not found again")
            # End of input while the server is stopped once more: still a prompt exit.
            os.kill(xvfb, signal.SIGSTOP)
            try:
                time.sleep(0.5)
                closed = time.monotonic()
                monitor.process.stdin.close()
                status = monitor.process.wait(timeout=20)
                took = time.monotonic() - closed
                print(f"monitoring ended {took:.2f} s after the end of input, server stopped")
                self.assertEqual(status, 0)
                self.assertLess(took, 4.0)
            finally:
                os.kill(xvfb, signal.SIGCONT)
        finally:
            if monitor.process.poll() is None:
                monitor.process.kill()
                monitor.process.wait()
        self.finish(monitor)

    def test_c_an_environment_that_asks_the_libraries_to_talk_gets_silence(self):
        noisy = {
            "XKB_LOG_LEVEL": "debug", "XKB_LOG_VERBOSITY": "10",
            "XKB_CONFIG_ROOT": "/nonexistent", "G_MESSAGES_DEBUG": "all",
            "AT_SPI_BUS_ADDRESS": "unix:path=/nonexistent", "XAUTHORITY": "/nonexistent",
        }
        for name, value in [*noisy.items(), ("all", None)]:
            env = dict(os.environ, **(noisy if value is None else {name: value}))
            with self.subTest(variable=name):
                status, lines, _ = self.run_once("--diagnose", env=env)
                self.assertEqual((status, len(lines)), (0, 1))
                status, lines, _ = self.run_once("--diagnose", "--source", "de", "--shift", env=env)
                self.assertEqual(len(lines), 1)
                status, lines, _ = self.run_once("--position-pointer", "5", "5", env=env)
                self.assertEqual(len(lines), 1)
                status, lines, _ = self.run_once(env=env)
                self.assertEqual((status, len(lines)), (0, 1))

    def test_e_a_session_bus_that_never_answers_means_no_accessibility(self):
        with MuteSessionBus() as mute:
            env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=mute.address)
            status, lines, took = self.run_once("--diagnose", env=env)
            print(f"diagnostic mode against a mute session bus: {took:.2f} s")
            self.assertEqual((status, len(lines)), (0, 1))
            self.assertIs(lines[0]["accessibility"], False)
            self.assertIs(lines[0]["inputMonitoring"], True)
            self.assertLess(took, ONE_SHOT_LIMIT)

            started = time.monotonic()
            monitor = Monitor(desktop.arguments().binary, env=env)
            try:
                first = monitor.wait_for(lambda m: True, timeout=ONE_SHOT_LIMIT)
                print(f"first state line against a mute session bus: "
                      f"{time.monotonic() - started:.2f} s")
                self.assertIsNotNone(first, "no first state line")
                self.assertIs(first["accessibility"], False)
            finally:
                self.assertEqual(monitor.close(), 0)
            self.assertEqual(monitor.stderr, b"")

    def test_d_standard_input_closed_at_start_is_an_ended_input(self):
        status, lines, took = self.run_once(stdin=None, preexec_fn=lambda: os.close(0))
        self.assertEqual((status, len(lines)), (0, 1))
        self.assertEqual(lines[0]["type"], "state")
        self.assertLess(took, 10)


if __name__ == "__main__":
    desktop.run_tests()
