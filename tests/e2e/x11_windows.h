/* Finding a process's top-level window on the X server, shared by the desktop test helpers. */
#ifndef QW_TESTS_X11_WINDOWS_H
#define QW_TESTS_X11_WINDOWS_H
#include <X11/Xatom.h>
#include <X11/Xlib.h>

static int window_pid(Display* d, Window w, Atom pid_atom) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = NULL;
  int pid = -1;
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data && count == 1) {
    pid = (int)*(unsigned long*)data;
  }
  if (data) XFree(data);
  return pid;
}

/* The process's topmost viewable top-level window, or 0. Children come bottom to top, so the last match
 * is the topmost (a dialog over the main window). */
static Window find_window(Display* d, int pid) {
  Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  Window root = DefaultRootWindow(d), parent, *children = NULL, found = 0;
  unsigned int n = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.override_redirect || attrs.map_state != IsViewable) {
      continue;
    }
    if (window_pid(d, children[i], pid_atom) == pid) found = children[i];
  }
  if (children) XFree(children);
  return found;
}
#endif
