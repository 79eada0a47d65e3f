"""The toolkit matrix on GTK 4: window-relative geometry turned into screen coordinates. Its
entries (also the one in a combo box) answer no character extents, so their anchor is the field."""
import unittest

import desktop
from toolkit_matrix import ToolkitMatrix


class Gtk4Test(ToolkitMatrix, unittest.TestCase):
    SCRIPT = "gtk4_test_app.py"
    ANCHORS = {"entry": "field", "text": "caret", "combo": "field"}


if __name__ == "__main__":
    desktop.run_tests()
