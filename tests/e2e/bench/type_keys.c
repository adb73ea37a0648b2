/* Types text into one process's window as a writer would, through the X server (real key presses),
 * and times each key from the moment it is sent until the window's pixels change:
 *   qw-type-keys <pid> <gap ms> <text> [<x>,<y>,<width>,<height>,<view height>]
 * Letters, digits and spaces only; one key press and release per character. Prints, for each key,
 * the milliseconds from sending it to the X server until the first damage (X DAMAGE extension) to
 * the window that touches the box, or "timeout" when none came within 10 s. The box is given in the
 * web view's own pixels, the view being the bottom `view height` pixels of the window (under the
 * menu bar); without one, any damage to the window counts.
 * A key is sent no sooner than `gap` after the one before it and only once that one was painted, so
 * every paint is the answer to one key. After three keys in a row without a paint the window is
 * taken for frozen and the rest of the text is not typed. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <ctype.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include "../x11_windows.h"

#define KEY_TIMEOUT_MS 10000.0

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static void pause_until(double at) {
  for (double left = at - now_ms(); left > 0; left = at - now_ms()) {
    struct timespec ts = {(time_t)(left / 1000), (long)((left - 1000 * (long)(left / 1000)) * 1e6)};
    nanosleep(&ts, NULL);
  }
}

typedef struct {
  int x, y, width, height;
} Box;

static int touches(const XRectangle* area, const Box* box) {
  return area->x < box->x + box->width && box->x < area->x + area->width && area->y < box->y + box->height &&
         box->y < area->y + area->height;
}

/* Drops the damage already reported or still queued, so only what follows the next key counts. */
static void forget_damage(Display* d, Damage damage) {
  XDamageSubtract(d, damage, None, None);
  XSync(d, False);
  XEvent event;
  while (XPending(d)) XNextEvent(d, &event);
}

/* Milliseconds since `sent` until damage touching `box`, or -1 when none came in time. */
static double wait_for_paint(Display* d, int damage_event, const Box* box, double sent) {
  for (;;) {
    while (XPending(d)) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type != damage_event + XDamageNotify) continue;
      const XDamageNotifyEvent* notify = (const XDamageNotifyEvent*)&event;
      if (touches(&notify->area, box)) return now_ms() - sent;
    }
    double left = sent + KEY_TIMEOUT_MS - now_ms();
    if (left <= 0) return -1;
    struct pollfd fd = {ConnectionNumber(d), POLLIN, 0};
    poll(&fd, 1, (int)left + 1);
  }
}

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    fprintf(stderr, "usage: qw-type-keys <pid> <gap ms> <text> [<x>,<y>,<width>,<height>,<view height>]\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) return 2;
  int damage_event, damage_error;
  if (!XDamageQueryExtension(d, &damage_event, &damage_error)) {
    fprintf(stderr, "qw-type-keys: the X server has no DAMAGE extension\n");
    return 2;
  }
  Window w = find_window(d, atoi(argv[1]));
  if (!w) {
    fprintf(stderr, "qw-type-keys: no window\n");
    return 1;
  }
  XWindowAttributes attrs;
  XGetWindowAttributes(d, w, &attrs);
  Box box = {0, 0, attrs.width, attrs.height};
  int view_height = 0;
  if (argc == 5) {
    if (sscanf(argv[4], "%d,%d,%d,%d,%d", &box.x, &box.y, &box.width, &box.height, &view_height) != 5) {
      fprintf(stderr, "qw-type-keys: bad box %s\n", argv[4]);
      return 2;
    }
    box.y += attrs.height - view_height;
  }
  double gap = atof(argv[2]);
  Damage damage = XDamageCreate(d, w, XDamageReportRawRectangles);
  XRaiseWindow(d, w);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  pause_until(now_ms() + 200);
  double next = now_ms();
  int unpainted = 0;
  for (const char* c = argv[3]; *c; ++c) {
    char name[2] = {*c, 0};
    KeySym sym = *c == ' ' ? XK_space : isalnum((unsigned char)*c) ? XStringToKeysym(name) : NoSymbol;
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (!code) {
      fprintf(stderr, "qw-type-keys: cannot type '%c'\n", *c);
      return 2;
    }
    pause_until(next);
    forget_damage(d, damage);
    double sent = now_ms();
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XFlush(d);
    double painted = wait_for_paint(d, damage_event, &box, sent);
    if (painted < 0) {
      printf("timeout\n");
      if (++unpainted == 3) break;
    } else {
      unpainted = 0;
      printf("%.2f\n", painted);
    }
    fflush(stdout);
    next = sent + gap;
  }
  XDamageDestroy(d, damage);
  XCloseDisplay(d);
  return 0;
}
