#!/usr/bin/python3
"""A small Qt 5 application that the desktop tests type into.

It shows a line edit, a multi-line plain-text editor, an editable combo box, a password line edit
and a button, and answers the same requests as the other test applications (see toolkit_app.py),
so a test knows from the application itself where its fields and its text caret are on screen.
Qt speaks to the accessibility bus only with QT_ACCESSIBILITY=1 and
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 in its environment; this application sets both itself.
"""
import os
import sys

os.environ["QT_ACCESSIBILITY"] = "1"
os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"

from PyQt5.QtCore import QSocketNotifier, Qt, QTimer  # noqa: E402
from PyQt5.QtWidgets import (QApplication, QComboBox, QLineEdit, QPlainTextEdit,  # noqa: E402
                             QPushButton, QVBoxLayout, QWidget)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import toolkit_app  # noqa: E402
from toolkit_app import rect  # noqa: E402


class TestWindow(QWidget):
    def __init__(self):
        super().__init__()
        self.setWindowTitle("Typing test")
        self.resize(480, 420)
        self.move(120, 100)
        layout = QVBoxLayout(self)
        self.entry = QLineEdit()
        self.text = QPlainTextEdit()
        self.text.setFixedHeight(120)
        self.combo = QComboBox()
        self.combo.setEditable(True)
        self.combo.addItems(["apple", "banana", "cherry"])
        self.combo.setEditText("")
        self.password = QLineEdit()
        self.password.setEchoMode(QLineEdit.Password)
        self.button = QPushButton("Button")
        self.widgets = {"entry": self.entry, "text": self.text, "combo": self.combo,
                        "password": self.password, "button": self.button}
        for widget in self.widgets.values():
            widget.setFixedWidth(360)
            layout.addWidget(widget, 0, Qt.AlignLeft)
        layout.addStretch(1)

    def field_rect(self, widget):
        if widget is self.combo:
            widget = self.combo.lineEdit()
        origin = widget.mapToGlobal(widget.rect().topLeft())
        return rect(origin.x(), origin.y(), widget.width(), widget.height())

    def focused_name(self):
        focus = QApplication.focusWidget()
        for name, widget in self.widgets.items():
            if focus is not None and (focus is widget or widget.isAncestorOf(focus)):
                return name
        return None

    @staticmethod
    def line_edit_caret(edit):
        # The input-method cursor rectangle of a line edit reaches 5 pixels left of the drawn
        # caret (Qt pads it for the input method) and 1 pixel below the line.
        area = edit.inputMethodQuery(Qt.ImCursorRectangle)
        area = area.toRect() if hasattr(area, "toRect") else area
        origin = edit.mapToGlobal(area.topLeft())
        return rect(origin.x() + 5, origin.y(), 0, area.height() - 1)

    def caret(self, name):
        if name == "entry":
            return self.line_edit_caret(self.entry)
        if name == "combo":
            return self.line_edit_caret(self.combo.lineEdit())
        if name == "text":
            area = self.text.cursorRect()
            origin = self.text.viewport().mapToGlobal(area.topLeft())
            return rect(origin.x(), origin.y(), 0, area.height())
        return None

    def focus_widget(self, name):
        self.activateWindow()
        self.raise_()
        self.widgets[name].setFocus(Qt.OtherFocusReason)

    def text_of(self, name):
        widget = self.widgets[name]
        if widget is self.text:
            return widget.toPlainText()
        if widget is self.combo:
            return widget.currentText()
        return widget.text()

    def clear(self, name):
        widget = self.widgets[name]
        if widget is self.combo:
            widget.setEditText("")
        elif widget is not self.button:
            widget.clear()

    def resize_field(self, name, width, height):
        widget = self.widgets[name]
        widget.setFixedWidth(width)
        widget.setFixedHeight(height)


def main():
    application = QApplication(["qt5_test_app"])
    window = TestWindow()
    reader = toolkit_app.LineReader(window, application.quit)
    notifier = QSocketNotifier(sys.stdin.fileno(), QSocketNotifier.Read)

    def on_input():
        chunk = os.read(sys.stdin.fileno(), 4096)
        if not reader.feed(chunk):
            notifier.setEnabled(False)

    notifier.activated.connect(on_input)
    window.show()

    def announce():
        if window.isActiveWindow():
            window.entry.setFocus(Qt.OtherFocusReason)
            QTimer.singleShot(100, lambda: toolkit_app.reply({"ready": True}))
        else:
            QTimer.singleShot(50, announce)

    QTimer.singleShot(50, announce)
    application.exec_()


if __name__ == "__main__":
    main()
