"""Shared code for tests that run inside the private desktop (scripts/desktop/private-desktop.sh):
the test applications, the backend probe, the monitor process, and input through XTest."""
import argparse
import json
import os
import queue
import signal
import subprocess
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_PYTHON = "/usr/bin/python3"

_arguments = None


def arguments():
    """The executables under test, from the command line (--probe, --binary)."""
    global _arguments
    if _arguments is None:
        parser = argparse.ArgumentParser()
        parser.add_argument("--probe")
        parser.add_argument("--binary")
        _arguments, rest = parser.parse_known_args()
        sys.argv[1:] = rest
    return _arguments


def run_tests():
    arguments()
    unittest.main(verbosity=2)


def xdotool(*words):
    subprocess.run(["xdotool", *[str(w) for w in words]], check=True, timeout=20)


def wait_until(predicate, timeout=5.0, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            return value
        time.sleep(interval)


class LineProcess:
    """A child process that answers one JSON line per request line."""

    def __init__(self, command, **kwargs):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, **kwargs)
        self.lines = queue.Queue()
        self.stderr = b""
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self._error_reader = threading.Thread(target=self._read_errors, daemon=True)
        self._error_reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put((time.monotonic(), line))
        self.lines.put((time.monotonic(), None))

    def _read_errors(self):
        self.stderr = self.process.stderr.read()

    def send(self, text):
        self.process.stdin.write((text + "\n").encode())
        self.process.stdin.flush()

    def next_message(self, timeout=10.0):
        _, line = self.lines.get(timeout=timeout)
        if line is None:
            raise EOFError("the process ended")
        return json.loads(line)

    def request(self, text, timeout=10.0):
        self.send(text)
        return self.next_message(timeout)

    def close(self, timeout=10.0):
        if self.process.poll() is None:
            try:
                self.process.stdin.close()
            except (BrokenPipeError, OSError):
                pass
            try:
                self.process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._error_reader.join(timeout=5)
        return self.process.returncode


class Application(LineProcess):
    """A test application of ours (tests/linux/*_app.py): it answers requests on standard input
    with one JSON line each and reports its own fields and caret as the ground truth."""

    def __init__(self, script, *options, environment=None):
        super().__init__([SYSTEM_PYTHON, os.path.join(HERE, script), *options],
                         env=dict(os.environ, **(environment or {})))
        ready = self.next_message(timeout=30)
        assert ready == {"ready": True}, ready
        self.pid = self.process.pid

    def where(self):
        return self.request("where")

    def focus(self, name):
        answer = self.request("focus " + name)
        wait_until(lambda: self.where()["focus"] == name, timeout=5)
        return answer

    def window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid),
                                "--name", "Typing test"], capture_output=True, text=True)
        return found.stdout.split()[0]

    def stop(self):
        if self.process.poll() is None:
            try:
                self.send("quit")
            except (BrokenPipeError, OSError):
                pass
        return self.close()


class TestApplication(Application):
    """The GTK 3 test application (tests/linux/gtk_test_app.py)."""

    def __init__(self, *options):
        super().__init__("gtk_test_app.py", *options)


class Monitor(LineProcess):
    """The monitor in its default mode, its state messages collected as they arrive."""

    def __init__(self, binary, *options, **kwargs):
        super().__init__([binary, *options], **kwargs)
        self.messages = []

    @classmethod
    def started(cls, binary, *options):
        """A monitor that has written its first state."""
        monitor = cls(binary, *options)
        assert monitor.wait_for(lambda m: m.get("type") == "state", timeout=10) is not None, \
            "the monitor wrote nothing"
        return monitor

    def close_cleanly(self):
        """Ends the monitor by closing its input: it must exit 0 with nothing on stderr."""
        status = self.close()
        assert status == 0, status
        assert self.stderr == b"", self.stderr

    def collect(self, timeout=0.0):
        """Moves the lines that arrived (waiting up to `timeout` for the first) into `messages`."""
        deadline = time.monotonic() + timeout
        while True:
            remaining = max(0.0, deadline - time.monotonic())
            try:
                received, line = self.lines.get(timeout=remaining) if remaining else self.lines.get_nowait()
            except queue.Empty:
                return
            if line is None:
                return
            message = json.loads(line)
            message["_received"] = received
            self.messages.append(message)
            timeout = 0.0
            deadline = time.monotonic()

    def wait_for(self, predicate, timeout=5.0, since=0):
        """The first message from index `since` on that satisfies `predicate`, or None."""
        deadline = time.monotonic() + timeout
        checked = since
        while True:
            self.collect()
            for index in range(checked, len(self.messages)):
                if predicate(self.messages[index]):
                    return self.messages[index]
            checked = max(checked, len(self.messages))
            if time.monotonic() > deadline:
                return None
            self.collect(timeout=0.05)

    def mark(self):
        self.collect()
        return len(self.messages)


class TypingTest:
    """Mixed into a unittest.TestCase: a test application (`make_application`) and the monitor,
    started once for the class, and the steps that begin and end typing in a field."""

    @classmethod
    def make_application(cls):
        return TestApplication()

    @classmethod
    def setUpClass(cls):
        cls.binary = arguments().binary
        cls.app = cls.make_application()
        cls.monitor = Monitor.started(cls.binary)

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()
        cls.monitor.close_cleanly()

    def start_typing(self, field, text="hello"):
        """Types `text` into `field`, emptied first; the index of the first message after."""
        # Passing through the button makes every start a focus change, which clears any pause
        # an earlier test left on the field.
        self.app.request("clear " + field)
        self.app.focus("button")
        time.sleep(0.2)
        self.app.focus(field)
        time.sleep(0.2)
        since = self.monitor.mark()
        xdotool("type", "--delay", 40, text)
        return since

    def assert_never_shows_typing(self, field):
        """Typing into `field`, with a key held a while, publishes no visible state, no key and
        no anchor."""
        since = self.start_typing(field, "secret")
        xdotool("keydown", "a")
        time.sleep(0.6)
        xdotool("keyup", "a")
        time.sleep(0.6)
        self.monitor.collect()
        seen = self.monitor.messages[since:]
        self.assertTrue(seen)
        for message in seen:
            self.assertFalse(message["visible"], message)
            self.assertEqual(message["pressed"], [])
            self.assertNotIn("anchor", message)

    def end_typing(self):
        """Return ends typing: a state that is not visible, with no anchor and no keys."""
        since = self.monitor.mark()
        xdotool("key", "Return")
        ended = self.monitor.wait_for(lambda m: not m["visible"], timeout=5, since=max(0, since - 1))
        self.assertIsNotNone(ended)
        self.assertNotIn("anchor", ended)
        self.assertEqual(ended["pressed"], [])


class AccessibilityBusWatch:
    """A context that records the method calls made on the accessibility bus while it lasts,
    as dbus-monitor prints them: `calls` holds each call's first line, `bodies` its arguments."""

    def __enter__(self):
        address = subprocess.run(
            ["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply=literal",
             "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
            check=True, capture_output=True, text=True, timeout=10).stdout.strip()
        self._process = subprocess.Popen(["dbus-monitor", "--address", address],
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                         text=True)
        # The monitor's own name being granted is the first thing it prints: watching has begun.
        self._process.stdout.readline()
        return self

    def __exit__(self, *_):
        self._process.terminate()
        output, _ = self._process.communicate(timeout=10)
        messages = []
        for line in output.splitlines():
            if line and not line[0].isspace():
                messages.append([line, ""])
            elif messages:
                messages[-1][1] += line.strip() + "\n"
        self.calls = [head for head, _ in messages if head.startswith("method call")]
        self.bodies = [body for head, body in messages if head.startswith("method call")]
        return False

    def calls_to(self, member):
        return [call for call in self.calls if "member=" + member in call.split()[-1]]

    def listeners_taken(self):
        """The connections an application took for listeners of its events: the common toolkit
        bridge then asks the bus to tell it when that connection's unique name goes away."""
        return [body for call, body in zip(self.calls, self.bodies)
                if call.endswith("member=AddMatch") and "member='NameOwnerChanged'" in body
                and "arg0=':" in body]


def kill_and_wait(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def end_tree(pid):
    """Ends a process and its descendants, deepest first. Each descendant is reaped by its parent
    before that parent is ended (an orphan would never be reaped); the process itself is left to
    its own parent to reap."""
    for member in process_tree(pid):
        try:
            os.kill(member, signal.SIGTERM)
        except ProcessLookupError:
            continue
        if member != pid:
            wait_until(lambda: not os.path.exists(f"/proc/{member}"), timeout=3)


def process_tree(pid):
    """The process and its descendants, deepest first."""
    children = subprocess.run(["ps", "-o", "pid=", "--ppid", str(pid)], capture_output=True,
                              text=True).stdout.split()
    tree = []
    for child in children:
        tree.extend(process_tree(int(child)))
    tree.append(pid)
    return tree


def near(a, b, tolerance):
    return abs(a - b) <= tolerance
