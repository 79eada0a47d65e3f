#!/usr/bin/python3
"""Starts N idle GTK 3 applications, each on the accessibility bus with one window, waits until
the accessibility registry lists all of them, prints "ready" and keeps them until its standard
input ends. For measuring how the monitor copes with a crowded desktop.

    idle_applications.py N
"""
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

APPLICATION = """
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="Idle")
window.add(Gtk.Entry())
window.show_all()
Gtk.main()
"""


def listed_applications():
    return Atspi.get_desktop(0).get_child_count()


def main():
    count = int(sys.argv[1])
    before = listed_applications()
    children = [subprocess.Popen(["/usr/bin/python3", "-c", APPLICATION],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                for _ in range(count)]
    deadline = time.monotonic() + 30 + count
    while listed_applications() < before + count and time.monotonic() < deadline:
        time.sleep(0.2)
    print("ready" if listed_applications() >= before + count else "incomplete", flush=True)
    sys.stdin.read()
    for child in children:
        child.terminate()
    for child in children:
        child.wait()


if __name__ == "__main__":
    main()
