#!/usr/bin/python3
"""Holds an active grab of the keyboard on the root window, as a screen locker does, until its
standard input ends: the focused application loses every key without losing its focus. Prints
{"grabbed": true} once the grab is in force."""
import ctypes
import json
import sys
import time

GRAB_MODE_ASYNC = 1
GRAB_SUCCESS = 0
CURRENT_TIME = 0

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_int, ctypes.c_ulong]
x11.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


def main():
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no display")
    root = x11.XDefaultRootWindow(display)
    deadline = time.monotonic() + 5
    while x11.XGrabKeyboard(display, root, 1, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC,
                            CURRENT_TIME) != GRAB_SUCCESS:
        if time.monotonic() > deadline:
            sys.exit("grab refused")
        time.sleep(0.05)
    x11.XSync(display, 0)
    print(json.dumps({"grabbed": True}), flush=True)
    sys.stdin.read()
    x11.XUngrabKeyboard(display, CURRENT_TIME)
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main()
