#!/usr/bin/python3
"""What a screen reader finds in a running program, read over AT-SPI.

  atspi_tree.py PID             the tree of the program's windows, one object a
                                line, indented by depth: role 'name' [states]
  atspi_tree.py PID click NAME  does the action "click" of the program's first
                                link named NAME

A document frame's own content (the page of a web view, read from the web
engine's process) is not walked. Exits with 1 when the program is not on the
accessibility bus (yet), or has no such link.
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Bounds a walk of a tree that is broken, or changes while it is read.
MAX_DEPTH = 12


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue  # an application that went away meanwhile
    return None


def states(obj):
    names = [Atspi.StateType(s).value_nick for s in obj.get_state_set().get_states()]
    return " ".join(sorted(names))


def walk(obj, depth=0):
    """Yields (depth, object) for the object and everything under it."""
    yield depth, obj
    if depth >= MAX_DEPTH or obj.get_role() == Atspi.Role.DOCUMENT_FRAME:
        return
    for i in range(obj.get_child_count()):
        child = obj.get_child_at_index(i)
        if child is not None:
            yield from walk(child, depth + 1)


def print_tree(app):
    for i in range(app.get_child_count()):
        for depth, obj in walk(app.get_child_at_index(i)):
            print(f"{'  ' * depth}{obj.get_role_name()} '{obj.get_name()}' [{states(obj)}]")
    return 0


def click(app, name):
    for i in range(app.get_child_count()):
        for _, obj in walk(app.get_child_at_index(i)):
            if obj.get_role() != Atspi.Role.LINK or obj.get_name() != name:
                continue
            action = obj.get_action_iface()
            if action is None:
                break
            for k in range(action.get_n_actions()):
                if action.get_action_name(k) == "click":
                    return 0 if action.do_action(k) else 1
    print(f"no link '{name}' with the action click", file=sys.stderr)
    return 1


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "click"):
        print(__doc__, file=sys.stderr)
        return 2
    Atspi.set_timeout(5000, 5000)
    app = application(int(argv[1]))
    if app is None:
        print(f"no process {argv[1]} on the accessibility bus", file=sys.stderr)
        return 1
    return print_tree(app) if len(argv) == 2 else click(app, argv[3])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
