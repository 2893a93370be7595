#!/usr/bin/python3
"""Reads the window's source view as a screen reader does, through at-spi.

read_view.py PID text            the view's whole text, as its bytes
read_view.py PID line            the line at the caret and the caret's column in it
read_view.py PID selection       the selected text
read_view.py PID enabled NAME    exit status 0 when the push button NAME can be pressed
read_view.py PID focused         the role and the name of what has the keyboard focus
read_view.py PID announced       waits for the view to announce a new text; prints it
read_view.py PID caret-moved     waits for the view to tell that its caret moved; prints where
"""
import sys

import pyatspi


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    sys.exit(f"read_view: no application of process {pid} on the accessibility bus")


def find(app, role, name):
    found = pyatspi.findDescendant(app, lambda a: a.getRole() == role and a.name == name)
    if found is None:
        sys.exit(f"read_view: no {pyatspi.Role(role)} named {name!r}")
    return found


def view(app):
    return find(app, pyatspi.ROLE_TEXT, "Source code").queryText()


def write(text):
    sys.stdout.buffer.write(text.encode("utf-8", "surrogatepass"))


def main():
    pid, command = int(sys.argv[1]), sys.argv[2]
    app = application(pid)
    if command == "text":
        text = view(app)
        write(text.getText(0, text.characterCount))
    elif command == "line":
        text = view(app)
        caret = text.caretOffset
        line, start, _ = text.getTextAtOffset(caret, pyatspi.TEXT_BOUNDARY_LINE_START)
        write(f"{caret - start} {line}")
    elif command == "selection":
        text = view(app)
        if text.getNSelections() != 1:
            sys.exit("read_view: nothing is selected")
        start, end = text.getSelection(0)
        write(text.getText(start, end))
    elif command == "enabled":
        button = find(app, pyatspi.ROLE_PUSH_BUTTON, sys.argv[3])
        sys.exit(0 if button.getState().contains(pyatspi.STATE_SENSITIVE) else 1)
    elif command == "focused":
        focused = pyatspi.findDescendant(
            app, lambda a: a.getState().contains(pyatspi.STATE_FOCUSED), breadth_first=True)
        if focused is None:
            sys.exit("read_view: nothing has the focus")
        write(f"{focused.getRoleName()}: {focused.name}")
    elif command in ("announced", "caret-moved"):
        find(app, pyatspi.ROLE_TEXT, "Source code")

        def changed(event):
            if event.source.name != "Source code":
                return
            if command == "announced" and event.any_data:
                write(event.any_data)
            elif command == "caret-moved":
                write(str(event.detail1))
            else:
                return
            sys.stdout.flush()
            pyatspi.Registry.stop()

        kind = "object:text-changed:insert" if command == "announced" else "object:text-caret-moved"
        pyatspi.Registry.registerEventListener(changed, kind)
        # Ready: the shell may now make the change.
        sys.stderr.write("listening\n")
        sys.stderr.flush()
        pyatspi.Registry.start()
    else:
        sys.exit(f"read_view: unknown command {command}")


main()
