// Prints the text on the X display's CLIPBOARD selection, as another program pasting would get it
// (UTF-8, whole, however large: long texts arrive in increments). Exits 1 when nobody offers text.
//   cc -O2 -o build/test/qw-x11-clipboard tests/e2e/x11_clipboard.c -lX11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void wait_for(Display* display, Window window, int type, XEvent* event, Atom property) {
  for (;;) {
    XNextEvent(display, event);
    if (event->type != type) continue;
    if (type == SelectionNotify) return;
    if (event->xproperty.window == window && event->xproperty.atom == property && event->xproperty.state == PropertyNewValue) return;
  }
}

// Reads and deletes the property; answers how many bytes it held and whether it announced increments.
static long take(Display* display, Window window, Atom property, Atom incr, int* incremental) {
  Atom type;
  int format;
  unsigned long items, left;
  unsigned char* data = NULL;
  if (XGetWindowProperty(display, window, property, 0, 0x7fffffff, True, AnyPropertyType, &type, &format, &items, &left, &data) != Success) return -1;
  *incremental = type == incr;
  long bytes = (long)items * (format / 8);
  if (!*incremental && bytes > 0) fwrite(data, 1, (size_t)bytes, stdout);
  if (data) XFree(data);
  return bytes;
}

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display) return 2;
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom property = XInternAtom(display, "QW_CLIPBOARD", False);
  Atom incr = XInternAtom(display, "INCR", False);
  XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
  XEvent event;
  wait_for(display, window, SelectionNotify, &event, property);
  if (event.xselection.property == None) return 1;
  int incremental = 0;
  take(display, window, property, incr, &incremental);
  // Increments: each new value of the property is the next piece, an empty one the end.
  while (incremental) {
    wait_for(display, window, PropertyNotify, &event, property);
    int more = 0;
    if (take(display, window, property, incr, &more) == 0) break;
  }
  fflush(stdout);
  XCloseDisplay(display);
  return 0;
}
