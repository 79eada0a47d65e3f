"""The toolkit matrix on GTK 3: screen coordinates as the protocol says, a caret everywhere."""
import unittest

import desktop
from toolkit_matrix import ToolkitMatrix


class Gtk3Test(ToolkitMatrix, unittest.TestCase):
    SCRIPT = "gtk_test_app.py"
    ANCHORS = {"entry": "caret", "text": "caret", "combo": "caret"}


if __name__ == "__main__":
    desktop.run_tests()
