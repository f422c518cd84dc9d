#!/usr/bin/env python3
"""Prints when each new top-level window is mapped and first drawn into.

    bench/firstpaint.py

Watches the X server named by $DISPLAY through the DAMAGE extension, which
reports a window's first change of contents whichever way the program draws
(shared-memory images, plain images, render requests). Every window created
after the start gets a damage object before it can be drawn into, so no paint
is missed. Lines, each stamped with the epoch time of its arrival:

    ready TIME
    map TIME WINDOW WxH
    paint TIME WINDOW

A mapped window is only a frame the server shows: what a pupil sees is its
first paint. Qt gives its windows no background, so the server itself draws
nothing into them; the first damage is the program's own.

Only libX11 and libXdamage, through ctypes: no headers needed.
"""

import ctypes
import ctypes.util
import os
import select
import sys
import time

CREATE_NOTIFY = 16
CONFIGURE_NOTIFY = 22
MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
DAMAGE_REPORT_NON_EMPTY = 3
DAMAGE_NOTIFY = 0


class Event(ctypes.Structure):
    # The leading fields every event shares, then the first words that follow
    # (XCreateWindowEvent, XMapEvent, XConfigureEvent, XDamageNotifyEvent all
    # keep a window or drawable at the first of them).
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("first", ctypes.c_ulong),
        ("second", ctypes.c_ulong),
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("pad", ctypes.c_long * 18),  # XEvent is 24 longs
    ]


def load(name, fallback):
    path = ctypes.util.find_library(name) or fallback
    return ctypes.CDLL(path)


def main():
    x11 = load("X11", "libX11.so.6")
    damage = load("Xdamage", "libXdamage.so.1")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
    damage.XDamageCreate.restype = ctypes.c_ulong
    damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]

    # A window may be gone before its damage object is made: not an error here.
    error_handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda _d, _e: 0)
    x11.XSetErrorHandler(error_handler)
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("firstpaint: cannot open the display")
    event_base, error_base = ctypes.c_int(), ctypes.c_int()
    if not damage.XDamageQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
        sys.exit("firstpaint: the X server has no DAMAGE extension")
    x11.XSelectInput(display, x11.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY_MASK)
    x11.XSync(display, 0)

    def say(line):
        os.write(1, (line + "\n").encode())

    say(f"ready {time.time():.6f}")
    sizes, painted = {}, set()
    damage_notify = event_base.value + DAMAGE_NOTIFY
    event = Event()
    fd = x11.XConnectionNumber(display)
    while True:
        if not x11.XPending(display):
            select.select([fd], [], [])
            continue
        x11.XNextEvent(display, ctypes.byref(event))
        now = time.time()
        if event.type == CREATE_NOTIFY:
            window = event.second
            sizes[window] = f"{event.width}x{event.height}"
            damage.XDamageCreate(display, window, DAMAGE_REPORT_NON_EMPTY)
            x11.XFlush(display)
        elif event.type == CONFIGURE_NOTIFY:
            sizes[event.second] = f"{event.width}x{event.height}"
        elif event.type == MAP_NOTIFY:
            say(f"map {now:.6f} {event.second:#x} {sizes.get(event.second, '?')}")
        elif event.type == damage_notify and event.first not in painted:
            painted.add(event.first)
            say(f"paint {now:.6f} {event.first:#x}")


if __name__ == "__main__":
    main()
