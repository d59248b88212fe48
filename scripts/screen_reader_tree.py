#!/usr/bin/python3
# What a screen reader gets from the running client (process id in argv[1]): the AT-SPI tree of
# the welcome screen, of the sign-in screen, and of the connect screen after signing in with the
# keyboard (keys sent with xdotool to the display), and the focus, name and alert events each
# step of keys produced. Run by scripts/screen_reader_tree.sh, which starts the display, the
# buses, the control plane and the client; this only reads and presses keys.
import json
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

CLIENT_PID = int(sys.argv[1])
EMAIL, PASSWORD = sys.argv[2], sys.argv[3]
SIGNS_IN = sys.argv[4] == "yes"
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "l10n", "texts.json"),
          encoding="utf-8") as catalogue:
    TEXTS = json.load(catalogue)

events = []


def describe(node):
    try:
        return f"[{node.getRoleName()}] {node.name!r}"
    except Exception:  # a node gone while it was looked at
        return "[gone]"


def on_event(event):
    detail = f" {event.detail1}" if event.type.startswith("object:state-changed") else ""
    value = f" -> {event.source.name!r}" if event.type == "object:property-change:accessible-name" else ""
    events.append(f"{event.type}{detail}{value} on {describe(event.source)}")


def pump(seconds):
    """Delivers the events that come within `seconds`."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def client_app(timeout=30):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == CLIENT_PID and app.childCount > 0:
                    return app
            except Exception:
                pass
        pump(0.5)
    sys.exit("screen_reader_tree: the client never showed up on the accessibility bus")


def walk(node, depth=0):
    """Yields (depth, node) for the node and everything under it a screen reader may visit."""
    yield depth, node
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from walk(child, depth + 1)


def dump(title, app):
    print(f"\n== {title}: the tree")
    for depth, node in walk(app):
        states = node.getState()
        marks = [label for state, label in ((pyatspi.STATE_FOCUSED, "focused"), (pyatspi.STATE_FOCUSABLE, "focusable"))
                 if states.contains(state)]
        if not states.contains(pyatspi.STATE_SHOWING) and depth > 0:
            marks.append("not showing")
        description = f" description={node.description!r}" if node.description else ""
        text = ""
        if "Text" in pyatspi.listInterfaces(node) and node.getRoleName() != "password text":
            content = node.queryText().getText(0, -1)
            if content and content != node.name:
                text = f" text={content!r}"
        print(f"{'  ' * depth}{describe(node)}{description}{text}{' (' + ', '.join(marks) + ')' if marks else ''}")


def focused(app):
    """The innermost node with the focus (the panes around it say they have it too)."""
    found = None
    for _, node in walk(app):
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            found = node
    return found


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "60", *names], check=True)


def typed(text):
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)


def step(title, act, settle=2.0):
    """Runs `act` (key presses) and prints the events that followed it."""
    events.clear()
    act()
    pump(settle)
    print(f"\n-- {title}: events")
    kinds = {}
    for line in events:
        kinds[line] = kinds.get(line, 0) + 1
    for line, count in kinds.items():
        print(f"  {line}{f'  (x{count})' if count > 1 else ''}")
    if not kinds:
        print("  (none)")


def tab_to(app, names, most=15):
    """Tab until the focus is on a node named (or described) one of `names`; the nodes met on the
    way, which is empty when the focus was there already."""
    met = []
    for _ in range(most):
        node = focused(app)
        if node is not None and (node.name in names or node.description in names):
            return met
        keys("Tab")
        pump(0.3)
        node = focused(app)
        met.append(describe(node) if node is not None else "(no focus)")
    print(f"screen_reader_tree: {most} Tab presses did not reach {names}; focus went {met}")
    return met


def either_language(*keys_):
    return {"".join(TEXTS[language][key] for key in keys_) for language in ("en", "zh")}


def main():
    pyatspi.Registry.registerEventListener(on_event, "focus:", "object:state-changed:focused",
                                           "object:property-change:accessible-name", "object:announcement",
                                           "window:activate", "object:state-changed:showing")
    app = client_app()
    pump(4)  # the splash screen gives way to the welcome screen
    # No window manager: the keyboard goes to the client's window by asking X for it.
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(CLIENT_PID)],
                            check=True, capture_output=True, text=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    pump(1)
    dump("welcome screen", app)

    step("Tab to the sign-in link",
         lambda: print("Tabs on the way:", tab_to(app, either_language("alreadyHaveAccount", "signIn"))))
    step("Return on the sign-in link", lambda: keys("Return"), settle=2.5)
    dump("sign-in screen", app)

    node = focused(app)
    print(f"\nfocus on the sign-in screen: {describe(node) if node is not None else '(none)'}")
    if not SIGNS_IN:
        print("\nscreen_reader_tree: no control plane behind this build; the sign-in is not tried")
        return
    step("Tab to the address field (if it has not the focus), type the address",
         lambda: (print("Tabs on the way:", tab_to(app, either_language("emailHint"))), typed(EMAIL)))
    step("Tab to the password field, a wrong password, Return (the message bar's alert)",
         lambda: (print("Tabs on the way:", tab_to(app, either_language("passwordHint"))), typed("not-the-password"),
                  keys("Return")), settle=4)
    dump("sign-in screen with the message bar", app)
    step("select the password, type it, Return",
         lambda: (keys("ctrl+a"), typed(PASSWORD), keys("Return")), settle=8)
    dump("connect screen", app)
    node = focused(app)
    print(f"\nfocus on the connect screen: {describe(node) if node is not None else '(none)'}")
    step("Tab once on the connect screen", lambda: keys("Tab"), settle=1.5)


if __name__ == "__main__":
    main()
