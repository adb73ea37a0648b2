/* Acts on the top-level windows of one process as the writer's desktop would:
 *   qw-x11-window close <pid>           the close button (the window manager's WM_DELETE_WINDOW)
 *   qw-x11-window keys <pid> <key>...   real key presses, modifiers first ("Control_L q")
 *   qw-x11-window top <pid>             whether the process's window is the topmost one
 *   qw-x11-window type <pid> <gap ms> <step>...
 *                                       steps one after another, `gap` apart, without waiting for the
 *                                       window: a key ("a", "Return"), keys together ("Control_L+f"), or
 *                                       a left click "click:<x>,<y>,<view height>" in the web view's
 *                                       pixels, the view being the bottom `view height` pixels of the window
 *                                       ("rclick:..." the same with the right button)
 * Exit status 0 when a window was found (for top: and is the topmost), 1 when not, 2 on bad use. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "x11_windows.h"

/* The topmost viewable top-level window, whoever it belongs to. */
static Window topmost_window(Display* d) {
  Window root = DefaultRootWindow(d), parent, *children = NULL, found = 0;
  unsigned int n = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes attrs;
    if (XGetWindowAttributes(d, children[i], &attrs) && !attrs.override_redirect && attrs.map_state == IsViewable) {
      found = children[i];
    }
  }
  if (children) XFree(children);
  return found;
}

static void close_window(Display* d, Window w) {
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &event);
}

static int press_keys(Display* d, Window w, int count, char** names) {
  XRaiseWindow(d, w);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  usleep(100000);
  KeyCode codes[16];
  if (count > 16) return 2;
  for (int i = 0; i < count; ++i) {
    KeySym sym = XStringToKeysym(names[i]);
    if (sym == NoSymbol || !(codes[i] = XKeysymToKeycode(d, sym))) {
      fprintf(stderr, "qw-x11-window: unknown key %s\n", names[i]);
      return 2;
    }
  }
  for (int i = 0; i < count; ++i) XTestFakeKeyEvent(d, codes[i], True, 0);
  for (int i = count - 1; i >= 0; --i) XTestFakeKeyEvent(d, codes[i], False, 0);
  XSync(d, False);
  return 0;
}

/* One step of `type`: a click, or keys pressed together and let go in reverse. */
static int run_step(Display* d, Window w, const char* step) {
  int x, y, view_height;
  int button = 1;
  if (strncmp(step, "rclick:", 7) == 0) {
    button = 3;
    ++step;
  }
  if (sscanf(step, "click:%d,%d,%d", &x, &y, &view_height) == 3) {
    XWindowAttributes attrs;
    Window child;
    int root_x, root_y;
    if (!XGetWindowAttributes(d, w, &attrs) ||
        !XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y + attrs.height - view_height, &root_x, &root_y, &child)) {
      return 1;
    }
    XTestFakeMotionEvent(d, DefaultScreen(d), root_x, root_y, 0);
    XTestFakeButtonEvent(d, button, True, 0);
    XTestFakeButtonEvent(d, button, False, 0);
    return 0;
  }
  char names[64];
  if (strlen(step) >= sizeof names) return 2;
  strcpy(names, step);
  KeyCode codes[8];
  int count = 0;
  for (char* name = strtok(names, "+"); name; name = strtok(NULL, "+")) {
    KeySym sym = XStringToKeysym(name);
    if (count == 8 || sym == NoSymbol || !(codes[count] = XKeysymToKeycode(d, sym))) {
      fprintf(stderr, "qw-x11-window: unknown key %s\n", name);
      return 2;
    }
    ++count;
  }
  for (int i = 0; i < count; ++i) XTestFakeKeyEvent(d, codes[i], True, 0);
  for (int i = count - 1; i >= 0; --i) XTestFakeKeyEvent(d, codes[i], False, 0);
  return 0;
}

static int type_steps(Display* d, Window w, int gap_ms, int count, char** steps) {
  XRaiseWindow(d, w);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  usleep(100000);
  for (int i = 0; i < count; ++i) {
    if (i > 0) usleep((useconds_t)gap_ms * 1000);
    int status = run_step(d, w, steps[i]);
    if (status != 0) return status;
    XFlush(d);
  }
  XSync(d, False);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3 || (strcmp(argv[1], "close") != 0 && strcmp(argv[1], "keys") != 0 && strcmp(argv[1], "top") != 0 &&
                   strcmp(argv[1], "type") != 0)) {
    fprintf(stderr, "usage: qw-x11-window close <pid> | keys <pid> <key>... | top <pid> | type <pid> <gap ms> <step>...\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "qw-x11-window: no display\n");
    return 2;
  }
  Window w = find_window(d, atoi(argv[2]));
  int status = 1;
  if (w) {
    if (strcmp(argv[1], "close") == 0) {
      close_window(d, w);
      status = 0;
    } else if (strcmp(argv[1], "top") == 0) {
      status = topmost_window(d) == w ? 0 : 1;
    } else if (strcmp(argv[1], "type") == 0) {
      status = argc < 4 ? 2 : type_steps(d, w, atoi(argv[3]), argc - 4, argv + 4);
    } else {
      status = press_keys(d, w, argc - 3, argv + 3);
    }
  }
  XSync(d, False);
  XCloseDisplay(d);
  return status;
}
