#!/usr/bin/python3
# A screen reader's view of the installer: starts the installer (given as the first argument,
# its output to the second) on this D-Bus session with GTK's AT-SPI bridge on, then, through
# AT-SPI alone, checks each page's roles, names and states, hears the focus and the progress
# move, and installs by the buttons' actions, as a user who cannot see the window does. Prints
# one line per step; exits 0 when everything held, 1 with the reason otherwise. Every wait is
# bounded.
import os
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402

TITLE = "奇乐奇乐安装"


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


def pump(seconds):
    """Serves D-Bus (the events) for `seconds`."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def wait_for(what, check, limit):
    end = time.monotonic() + limit
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        pump(0.1)


def walk(node, depth=0):
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def states(node):
    s = node.getState()
    names = []
    for state, name in [(pyatspi.STATE_SHOWING, "showing"), (pyatspi.STATE_ENABLED, "enabled"),
                        (pyatspi.STATE_FOCUSABLE, "focusable"), (pyatspi.STATE_FOCUSED, "focused"),
                        (pyatspi.STATE_CHECKED, "checked"), (pyatspi.STATE_SELECTED, "selected"),
                        (pyatspi.STATE_READ_ONLY, "read-only")]:
        if s.contains(state):
            names.append(name)
    return names


def frames(app):
    return [app.getChildAtIndex(i) for i in range(app.childCount)]


class Reader:
    def __init__(self, installer, log_path):
        env = dict(os.environ)
        env.pop("NO_AT_BRIDGE", None)  # the tests quiet it; a reader needs it
        self.out = open(log_path, "wb")
        self.process = subprocess.Popen([installer], env=env, stdout=self.out,
                                        stderr=subprocess.STDOUT)
        self.events = []
        self.listener = Atspi.EventListener.new(self.on_event)
        for kind in ["object:state-changed:focused", "object:property-change:accessible-value",
                     "object:state-changed:checked"]:
            self.listener.register(kind)
        self.app = None

    def on_event(self, event):
        try:
            self.events.append((event.type, event.source.name, event.source.getRoleName(),
                                event.detail1))
        except Exception:  # a source gone meanwhile
            pass

    def find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is None:
                continue
            try:
                if app.get_process_id() == self.process.pid:
                    return app
            except Exception:
                continue
        return None

    def window(self, role):
        self.app.clear_cache()
        for frame in frames(self.app):
            if frame.getRole() == role and showing(frame):
                return frame
        return None

    def main_window(self):
        return self.window(pyatspi.ROLE_FRAME)

    def find(self, root, role, name, shown=True):
        """The first node of `role` named `name` (showing, unless `shown` is None)."""
        for node, _ in walk(root):
            if node.getRole() == role and node.name == name:
                if shown is None or showing(node) == shown:
                    return node
        return None

    def wait_for_shown(self, role, name, limit, window=None):
        def check():
            root = window() if window else self.main_window()
            return root and self.find(root, role, name)
        return wait_for("%s %s" % (role, name), check, limit)

    def press(self, node):
        # Read first: a pressed button may go with its box.
        name = node.name
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if not action.doAction(0):
            raise Failure("%s refused its action %s" % (name, names))
        log("pressed %s (%s)" % (name, "/".join(names)))

    def expect(self, condition, what):
        if not condition:
            raise Failure(what)
        log("ok: " + what)

    def dump(self, root):
        for node, depth in walk(root):
            log("%s%s \"%s\" %s" % ("  " * depth, node.getRoleName(), node.name,
                                     ",".join(states(node))))

    def run(self):
        self.app = wait_for("the installer on the accessibility bus", self.find_app, 30)
        frame = wait_for("the main window", self.main_window, 30)
        self.expect(frame.name == TITLE, "the main window is a frame named " + TITLE)

        # The waiting page: the caption's picture buttons by their names, its two lines.
        for name in ["最小化", "关闭"]:
            button = self.find(frame, pyatspi.ROLE_PUSH_BUTTON, name)
            self.expect(button is not None and "enabled" in states(button),
                        "push button %s shown and enabled" % name)
        self.wait_for_shown(pyatspi.ROLE_LABEL, "欢迎打开新世界的大门", 10)
        # The other pages are in the tree but not showing.
        self.expect(self.find(frame, pyatspi.ROLE_PUSH_BUTTON, "下一步", shown=False),
                    "the resource page's button is there, not showing")
        self.expect(self.find(frame, pyatspi.ROLE_PUSH_BUTTON, "立刻安装") is None,
                    "no install button showing on the waiting page")

        # The component page.
        install = self.wait_for_shown(pyatspi.ROLE_PUSH_BUTTON, "立刻安装", 40)
        wait_for("the waiting page gone", lambda: self.find(
            self.main_window(), pyatspi.ROLE_LABEL, "欢迎打开新世界的大门") is None, 10)
        frame = self.main_window()
        self.dump(frame)
        lists = [n for n, _ in walk(frame) if n.getRole() == pyatspi.ROLE_LIST and showing(n)]
        self.expect(len(lists) == 1 and lists[0].name == "安装组件", "one list showing, 安装组件")
        rows = [lists[0].getChildAtIndex(i) for i in range(lists[0].childCount)]
        self.expect(len(rows) >= 3 and all(r.getRole() == pyatspi.ROLE_LIST_ITEM for r in rows),
                    "the list's children are %d list items" % len(rows))
        for row in rows:
            s = row.getState()
            self.expect(row.name != "" and s.contains(pyatspi.STATE_SELECTABLE) and
                        s.contains(pyatspi.STATE_CHECKABLE) and
                        row.queryAction().getName(0) == "toggle",
                        "row \"%s\": selectable, checkable, toggled by its action" % row.name)
            self.expect(not [n for n, _ in walk(row) if n.getRole() == pyatspi.ROLE_CHECK_BOX],
                        "its box is the row's own state, not a control of its own")
        self.expect(len(set(r.name for r in rows)) == len(rows), "rows are told apart by name")
        self.expect("checked" in states(rows[0]) and "checked" not in states(rows[2]),
                    "the main module's row ticked, the third not")
        # Ticked by the row's action and announced; unticked again (the demo's default set).
        self.events.clear()
        self.press(rows[2])
        wait_for("the tick announced", lambda: any(
            e[0] == "object:state-changed:checked" and e[1] == rows[2].name and e[3] == 1
            for e in self.events), 10)
        self.expect("checked" in states(rows[2]), "the third row ticked, announced")
        self.press(rows[2])
        wait_for("the third row unticked", lambda: "checked" not in states(rows[2]), 10)
        read = self.find(frame, pyatspi.ROLE_CHECK_BOX, "我已阅读")
        self.expect(read is not None and "checked" in states(read), "check box 我已阅读 checked")
        self.expect(read.queryAction().getName(0) == "toggle", "a check box toggles")
        self.expect(self.find(frame, pyatspi.ROLE_LINK, "使用许可") is not None, "link 使用许可")
        self.expect(self.find(frame, pyatspi.ROLE_PUSH_BUTTON, "自定义") is not None,
                    "picture button 自定义 by its name")
        # Where the install button is drawn (the page below the caption, the panel at 290).
        box = install.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        self.expect((box.x, box.y, box.width, box.height) == (90, 330, 160, 40),
                    "立刻安装 at (90, 330), 160x40 in the window")

        # Tab moves the focus to the first control, and a reader hears it.
        self.events.clear()
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        wait_for("the focus event", lambda: any(
            e[0] == "object:state-changed:focused" and e[1] == "最小化" and e[3] == 1
            for e in self.events), 10)
        log("ok: the focus on 最小化 was announced")

        # A check box's action toggles it; the reader hears it, and the box is ticked again.
        boot = self.find(frame, pyatspi.ROLE_CHECK_BOX, "设为开机启动")
        self.events.clear()
        self.press(boot)
        wait_for("the untick announced", lambda: any(
            e[0] == "object:state-changed:checked" and e[1] == "设为开机启动" and e[3] == 0
            for e in self.events), 10)
        self.expect("checked" not in states(boot), "设为开机启动 unticked, announced")
        self.press(boot)
        wait_for("设为开机启动 ticked", lambda: "checked" in states(boot), 10)

        # The close button's question is a dialog; its confirming button goes on.
        self.press(self.find(frame, pyatspi.ROLE_PUSH_BUTTON, "关闭"))
        dialog = wait_for("the question box", lambda: self.window(pyatspi.ROLE_DIALOG), 10)
        self.dump(dialog)
        self.expect(dialog.name == "提示", "the box is a dialog named 提示")
        message = [n for n, _ in walk(dialog) if n.getRole() == pyatspi.ROLE_LABEL and showing(n)]
        self.expect(len(message) == 1 and message[0].name != "", "the question is read out")
        self.expect(self.find(dialog, pyatspi.ROLE_PUSH_BUTTON, "退出") is not None,
                    "the box offers 退出")
        self.press(self.find(dialog, pyatspi.ROLE_PUSH_BUTTON, "继续安装"))
        wait_for("the box gone", lambda: self.window(pyatspi.ROLE_DIALOG) is None, 10)

        # Install, then the resource page's fields and its button.
        self.press(install)
        next_button = self.wait_for_shown(pyatspi.ROLE_PUSH_BUTTON, "下一步", 15)
        frame = self.main_window()
        field = self.find(frame, pyatspi.ROLE_TEXT, "壁纸路径") or \
            self.find(frame, pyatspi.ROLE_ENTRY, "壁纸路径")
        self.expect(field is not None and "read-only" in states(field), "field 壁纸路径, read-only")
        path = field.queryText().getText(0, -1)
        self.expect(re.match(r"^[A-Z]:\\.+", path) is not None,
                    "its text is the whole folder, \"%s\"" % path)
        # Its page slides out: then it shows no more.
        wait_for("the component page gone", lambda: self.find(
            self.main_window(), pyatspi.ROLE_PUSH_BUTTON, "立刻安装") is None, 10)
        self.events.clear()
        self.press(next_button)

        # The progress page: the bar's value, announced as it moves, up to the completion.
        finish = self.wait_for_shown(pyatspi.ROLE_PUSH_BUTTON, "立即体验", 90)
        values = [e for e in self.events
                  if e[0] == "object:property-change:accessible-value" and e[2] == "progress bar"]
        self.expect(len(values) >= 2, "the progress was announced %d times" % len(values))
        bar = self.find(self.main_window(), pyatspi.ROLE_PROGRESS_BAR, "安装进度", shown=None)
        value = bar.queryValue()
        self.expect(value.currentValue == value.maximumValue == 100,
                    "the bar stands at %g of %g" % (value.currentValue, value.maximumValue))
        self.press(finish)
        code = self.process.wait(timeout=15)
        self.expect(code == 1, "the installer ended with 1 after 立即体验 (%d)" % code)


def main():
    reader = Reader(sys.argv[1], sys.argv[2])
    try:
        reader.run()
        return 0
    except Failure as failure:
        log("FAILED: %s" % failure)
        return 1
    finally:
        if reader.process.poll() is None:
            reader.process.kill()
            reader.process.wait()


if __name__ == "__main__":
    sys.exit(main())
