"""The toolkit matrix on Qt 5: the combo box's editable child is the field, line edits' carets are
moved to where Qt draws them, and the multi-line editor (every line reported at the first line's
height) anchors at its field."""
import unittest

import desktop
from toolkit_matrix import ToolkitMatrix


class Qt5Test(ToolkitMatrix, unittest.TestCase):
    SCRIPT = "qt5_test_app.py"
    ENVIRONMENT = {"QT_ACCESSIBILITY": "1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
    ANCHORS = {"entry": "caret", "text": "field", "combo": "caret"}


if __name__ == "__main__":
    desktop.run_tests()
