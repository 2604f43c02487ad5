"""Asks the X window titled argv[1] to close, as a window manager's close
button would (WM_DELETE_WINDOW), once. Waits up to 60 s for the window to
appear. Only a shown window counts: Qt's hidden client-leader window carries
the application's name too, and a close sent to it would be lost.

Qt can set a close request aside as user input while it runs a nested event
loop during start-up, and takes it up only when the next X event comes. On a
desktop more always come (the pointer, the window manager); Xvfb has none.
So the pointer moves over the screen now and then, as a user's would, until
the window is gone or 60 s have passed."""
import sys, time
from Xlib import display, X, protocol, error
d = display.Display()
root = d.screen().root
name = sys.argv[1]
def find(w):
    try:
        if w.get_wm_name() == name and w.get_attributes().map_state == X.IsViewable: return w
        children = w.query_tree().children
    except error.XError:
        return None
    for c in children:
        r = find(c)
        if r: return r
for _ in range(600):
    w = find(root)
    if w: break
    time.sleep(0.1)
if not w: sys.exit("window not found")
WM_PROTOCOLS = d.intern_atom('WM_PROTOCOLS'); WM_DELETE = d.intern_atom('WM_DELETE_WINDOW')
ev = protocol.event.ClientMessage(window=w, client_type=WM_PROTOCOLS, data=(32, [WM_DELETE, X.CurrentTime, 0, 0, 0]))
w.send_event(ev); d.flush(); print("closed", name)
for step in range(600):
    if find(root) is None: break
    root.warp_pointer(100 + step % 2, 100); d.flush()
    time.sleep(0.1)
