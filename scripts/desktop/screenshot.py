#!/usr/bin/python3
"""Saves a PNG of a part of the X screen.

    screenshot.py OUTPUT.png [X Y WIDTH HEIGHT]

Without a rectangle the whole screen is saved. Uses the display in DISPLAY.
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Gdk  # noqa: E402


def main():
    if len(sys.argv) not in (2, 6):
        sys.exit(__doc__)
    root = Gdk.get_default_root_window()
    if len(sys.argv) == 6:
        x, y, width, height = (int(float(value)) for value in sys.argv[2:])
    else:
        x, y, width, height = 0, 0, root.get_width(), root.get_height()
    pixbuf = Gdk.pixbuf_get_from_window(root, x, y, width, height)
    if pixbuf is None:
        sys.exit("screenshot: the screen could not be read")
    pixbuf.savev(sys.argv[1], "png", [], [])


if __name__ == "__main__":
    main()
