// Another program on the X display's CLIPBOARD selection.
//   qw-x11-clipboard           prints the text on the clipboard, as another program pasting would get
//                              it (UTF-8, whole, however large: long texts arrive in increments);
//                              exits 1 when nobody offers text.
//   qw-x11-clipboard serve F   takes the clipboard and offers the bytes of file F as UTF-8 text, a long
//                              text in increments as large copies travel between programs; prints
//                              "ready" once it owns the clipboard and runs until another owner takes
//                              it (then exits 0) or it is ended.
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

static int print_clipboard(Display* display, Window window) {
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
  return 0;
}

// Bytes a piece of an incremental transfer holds: small enough that a few megabytes take many.
#define PIECE 65536

// One transfer in increments under way: the requestor's window and property, and how far it got.
struct Transfer {
  Window window;
  Atom property;
  Atom type;
  size_t sent;
  int done;
};

static char* read_file(const char* name, size_t* size) {
  FILE* file = fopen(name, "rb");
  if (!file) return NULL;
  size_t room = 1 << 20, used = 0;
  char* bytes = malloc(room);
  for (size_t got; (got = fread(bytes + used, 1, room - used, file)) > 0;) {
    used += got;
    if (used == room) bytes = realloc(bytes, room *= 2);
  }
  fclose(file);
  *size = used;
  return bytes;
}

static int serve_clipboard(Display* display, Window window, const char* name) {
  size_t size = 0;
  char* text = read_file(name, &size);
  if (!text) return 2;
  Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  Atom targets = XInternAtom(display, "TARGETS", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom plain = XInternAtom(display, "text/plain;charset=utf-8", False);
  Atom incr = XInternAtom(display, "INCR", False);
  XSetSelectionOwner(display, clipboard, window, CurrentTime);
  if (XGetSelectionOwner(display, clipboard) != window) return 3;
  printf("ready\n");
  fflush(stdout);
  struct Transfer transfer = {0, 0, 0, 0, 1};
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionClear) return 0;
    if (event.type == PropertyNotify && !transfer.done && event.xproperty.window == transfer.window &&
        event.xproperty.atom == transfer.property && event.xproperty.state == PropertyDelete) {
      // The requestor took the last piece: the next, or an empty one to end.
      size_t piece = size - transfer.sent < PIECE ? size - transfer.sent : PIECE;
      XChangeProperty(display, transfer.window, transfer.property, transfer.type, 8, PropModeReplace,
                      (unsigned char*)text + transfer.sent, (int)piece);
      transfer.sent += piece;
      if (piece == 0) {
        transfer.done = 1;
        XSelectInput(display, transfer.window, NoEventMask);
      }
      XFlush(display);
      continue;
    }
    if (event.type != SelectionRequest) continue;
    XSelectionRequestEvent* request = &event.xselectionrequest;
    XSelectionEvent answer = {SelectionNotify, 0, True, display, request->requestor, request->selection,
                              request->target, request->property ? request->property : request->target, request->time};
    if (request->target == targets) {
      Atom offered[] = {targets, utf8, plain};
      XChangeProperty(display, request->requestor, answer.property, XA_ATOM, 32, PropModeReplace, (unsigned char*)offered, 3);
    } else if ((request->target == utf8 || request->target == plain) && size <= PIECE) {
      XChangeProperty(display, request->requestor, answer.property, request->target, 8, PropModeReplace, (unsigned char*)text, (int)size);
    } else if ((request->target == utf8 || request->target == plain) && transfer.done) {
      // Announced with its size; the pieces follow as the requestor deletes each.
      long announced = (long)size;
      XSelectInput(display, request->requestor, PropertyChangeMask);
      XChangeProperty(display, request->requestor, answer.property, incr, 32, PropModeReplace, (unsigned char*)&announced, 1);
      transfer = (struct Transfer){request->requestor, answer.property, request->target, 0, 0};
    } else {
      answer.property = None;
    }
    XSendEvent(display, request->requestor, False, NoEventMask, (XEvent*)&answer);
    XFlush(display);
  }
}

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(NULL);
  if (!display) return 2;
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  int status = argc == 3 && strcmp(argv[1], "serve") == 0 ? serve_clipboard(display, window, argv[2]) : print_clipboard(display, window);
  XCloseDisplay(display);
  return status;
}
