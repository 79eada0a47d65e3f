"""A few direct questions to the X server (through libX11 and libXext), fast enough to poll
every few milliseconds: find a window by name, its map state, screen position, whether it is
override-redirect, its input shape, and the window with the input focus."""
import ctypes
import ctypes.util

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xext = ctypes.CDLL(ctypes.util.find_library("Xext") or "libXext.so.6")

Window = ctypes.c_ulong
IS_VIEWABLE = 2
SHAPE_INPUT = 2


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
        ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", Window), ("c_class", ctypes.c_int),
        ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
        ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
        ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = Window
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                            ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
_x11.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
_x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(Window)]
_x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(Window), ctypes.POINTER(ctypes.c_int)]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xext.XShapeGetRectangles.restype = ctypes.c_void_p
_xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, Window, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]


class Display:
    def __init__(self):
        self.display = _x11.XOpenDisplay(None)
        assert self.display, "no X display"
        self.root = _x11.XDefaultRootWindow(self.display)

    def children(self, window):
        root, parent = Window(), Window()
        children = ctypes.POINTER(Window)()
        count = ctypes.c_uint()
        if not _x11.XQueryTree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(count)):
            return []
        found = [children[i] for i in range(count.value)]
        if children:
            _x11.XFree(children)
        return found

    def name(self, window):
        text = ctypes.c_char_p()
        if not _x11.XFetchName(self.display, window, ctypes.byref(text)) or not text.value:
            return None
        name = text.value.decode("utf-8", "replace")
        _x11.XFree(text)
        return name

    def windows_named(self, name, window=None):
        window = self.root if window is None else window
        found = []
        for child in self.children(window):
            if self.name(child) == name:
                found.append(child)
            found.extend(self.windows_named(name, child))
        return found

    def attributes(self, window):
        attributes = XWindowAttributes()
        _x11.XSync(self.display, 0)
        if not _x11.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            return None
        return attributes

    def viewable(self, window):
        attributes = self.attributes(window)
        return attributes is not None and attributes.map_state == IS_VIEWABLE

    def geometry(self, window):
        """(x, y, width, height) on the screen."""
        attributes = self.attributes(window)
        x, y, child = ctypes.c_int(), ctypes.c_int(), Window()
        _x11.XTranslateCoordinates(self.display, window, self.root, 0, 0, ctypes.byref(x),
                                   ctypes.byref(y), ctypes.byref(child))
        return x.value, y.value, attributes.width, attributes.height

    def input_shape_rectangles(self, window):
        count, ordering = ctypes.c_int(), ctypes.c_int()
        rectangles = _xext.XShapeGetRectangles(self.display, window, SHAPE_INPUT,
                                               ctypes.byref(count), ctypes.byref(ordering))
        if rectangles:
            _x11.XFree(rectangles)
        return count.value

    def focus(self):
        window, revert = Window(), ctypes.c_int()
        _x11.XGetInputFocus(self.display, ctypes.byref(window), ctypes.byref(revert))
        return window.value
