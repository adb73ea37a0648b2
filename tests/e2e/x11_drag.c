/* Drags data onto a process's window from outside, as a file manager or a browser does: the X drag
 * protocol, the data offered as one type. Used by the window checks for drops.
 *
 *   qw-x11-drag <pid> <x> <y> <page height> <type> <data>
 *
 * Moves over the point (x, y) of the page, which fills the window's bottom `page height` pixels
 * (the menu bar is above it) until the window answers whether it takes the drop, drops
 * there when it does and leaves when it does not, then serves the data while the window asks for it.
 * Prints "taken" or "refused" and exits 0; 1 when there is no window or it never answered. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "x11_windows.h"

static Display* d;
static Window source, target;
static Atom XdndAware, XdndEnter, XdndPosition, XdndStatus, XdndDrop, XdndFinished, XdndLeave, XdndSelection,
    XdndActionCopy, type_atom;
static const char* payload;

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static void send_message(Atom kind, long l1, long l2, long l3, long l4) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.display = d;
  e.xclient.window = target;
  e.xclient.message_type = kind;
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)source;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(d, target, False, NoEventMask, &e);
  XFlush(d);
}

/* Answers the window's request for the data; whatever else comes is passed over. Returns the kind of
 * client message read, or 0. */
static Atom serve(XEvent* e) {
  if (e->type == SelectionRequest) {
    XSelectionRequestEvent* r = &e->xselectionrequest;
    XEvent reply;
    memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = d;
    reply.xselection.requestor = r->requestor;
    reply.xselection.selection = r->selection;
    reply.xselection.target = r->target;
    reply.xselection.time = r->time;
    reply.xselection.property = None;
    if (r->target == type_atom) {
      Atom property = r->property == None ? r->target : r->property;
      XChangeProperty(d, r->requestor, property, type_atom, 8, PropModeReplace, (const unsigned char*)payload,
                      (int)strlen(payload));
      reply.xselection.property = property;
    }
    XSendEvent(d, r->requestor, False, NoEventMask, &reply);
    XFlush(d);
    return 0;
  }
  if (e->type == ClientMessage) return e->xclient.message_type;
  return 0;
}

/* Waits up to `ms` for a client message of `kind`; its event in `out`. */
static int wait_for(Atom kind, double ms, XEvent* out) {
  const double end = now_ms() + ms;
  while (now_ms() < end) {
    while (XPending(d)) {
      XNextEvent(d, out);
      if (serve(out) == kind) return 1;
    }
    struct timespec pause = {0, 5 * 1000 * 1000};
    nanosleep(&pause, NULL);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 7) {
    fprintf(stderr, "usage: qw-x11-drag <pid> <x> <y> <page height> <type> <data>\n");
    return 2;
  }
  d = XOpenDisplay(NULL);
  if (!d) return 1;
  Window top = find_window(d, atoi(argv[1]));
  if (!top) {
    fprintf(stderr, "no window\n");
    return 1;
  }
  payload = argv[6];
  XdndAware = XInternAtom(d, "XdndAware", False);
  XdndEnter = XInternAtom(d, "XdndEnter", False);
  XdndPosition = XInternAtom(d, "XdndPosition", False);
  XdndStatus = XInternAtom(d, "XdndStatus", False);
  XdndDrop = XInternAtom(d, "XdndDrop", False);
  XdndFinished = XInternAtom(d, "XdndFinished", False);
  XdndLeave = XInternAtom(d, "XdndLeave", False);
  XdndSelection = XInternAtom(d, "XdndSelection", False);
  XdndActionCopy = XInternAtom(d, "XdndActionCopy", False);
  type_atom = XInternAtom(d, argv[5], False);

  source = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, XdndSelection, source, CurrentTime);
  target = top;

  int x = 0, y = 0;
  Window child;
  XWindowAttributes attrs;
  XGetWindowAttributes(d, top, &attrs);
  const int page_top = attrs.height - atoi(argv[4]);
  XTranslateCoordinates(d, top, DefaultRootWindow(d), atoi(argv[2]), page_top + atoi(argv[3]), &x, &y, &child);
  send_message(XdndEnter, 5L << 24, (long)type_atom, None, None);

  XEvent e;
  int taken = 0, answered = 0;
  /* The window answers each move; a web view may first answer before its page has looked. */
  for (int move = 0; move < 20 && !taken; ++move) {
    send_message(XdndPosition, 0, ((long)x << 16) | (y & 0xffff), CurrentTime, (long)XdndActionCopy);
    if (wait_for(XdndStatus, 3000, &e)) {
      answered = 1;
      taken = (e.xclient.data.l[1] & 1) != 0;
    }
    if (!taken) {
      struct timespec pause = {0, 100 * 1000 * 1000};
      nanosleep(&pause, NULL);
    }
  }
  if (!answered) {
    fprintf(stderr, "the window never answered\n");
    return 1;
  }
  if (!taken) {
    send_message(XdndLeave, 0, 0, 0, 0);
    puts("refused");
    return 0;
  }
  send_message(XdndDrop, 0, CurrentTime, 0, 0);
  if (!wait_for(XdndFinished, 10000, &e)) {
    fprintf(stderr, "the window never finished the drop\n");
    return 1;
  }
  puts("taken");
  return 0;
}
