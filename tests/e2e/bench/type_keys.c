/* Types text into one process's window as a writer would, through the X server (real key presses):
 *   qw-type-keys <pid> <gap ms> <text>
 * Letters, digits and spaces only; one key press and release per character, `gap` apart. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include "../x11_windows.h"

static void pause_ms(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, NULL);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: qw-type-keys <pid> <gap ms> <text>\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) return 2;
  Window w = find_window(d, atoi(argv[1]));
  if (!w) {
    fprintf(stderr, "qw-type-keys: no window\n");
    return 1;
  }
  long gap = atol(argv[2]);
  XRaiseWindow(d, w);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  pause_ms(200);
  for (const char* c = argv[3]; *c; ++c) {
    char name[2] = {*c, 0};
    KeySym sym = *c == ' ' ? XK_space : isalnum((unsigned char)*c) ? XStringToKeysym(name) : NoSymbol;
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (!code) {
      fprintf(stderr, "qw-type-keys: cannot type '%c'\n", *c);
      return 2;
    }
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XSync(d, False);
    pause_ms(gap);
  }
  XCloseDisplay(d);
  return 0;
}
