"""Asks the X window titled argv[1] to close, as a window manager's close
button would (WM_DELETE_WINDOW). Waits up to 10 s for the window to appear.
Only a shown window counts: Qt's hidden client-leader window carries the
application's name too, and a close sent to it would be lost."""
import sys, time
from Xlib import display, X, protocol
d = display.Display()
root = d.screen().root
name = sys.argv[1]
def find(w):
    try:
        if w.get_wm_name() == name and w.get_attributes().map_state == X.IsViewable: return w
    except Exception: pass
    for c in w.query_tree().children:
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
