/* Starts a program and reports when its window first shows page content, without any automation:
 *   qw-first-paint <top margin px> <program> [args...]
 *   qw-first-paint <x>,<y>,<width>,<height> <program> [args...]
 * Polls the program's top-level window every 2 ms and prints the milliseconds from the process's
 * start (fork) to the first frame whose area below the top margin (the menu bar) holds a pixel
 * other than the plain background, or, given a rectangle, the first frame with text in it (both a
 * near-black and a near-white pixel: text on a light or a dark ground), then leaves the program running and prints its pid. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include "../x11_windows.h"

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

/* Windows come and go while they are polled (the web process's helper windows): not an error. */
static int ignore_errors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  XSetErrorHandler(ignore_errors);
  int margin = atoi(argv[1]);
  int box[4] = {0, 0, 0, 0};
  int text_probe = sscanf(argv[1], "%d,%d,%d,%d", &box[0], &box[1], &box[2], &box[3]) == 4;
  if (text_probe) margin = box[1];
  Display* d = XOpenDisplay(NULL);
  if (!d) return 2;
  double start = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    /* The caller reads only this helper's line, and must not wait on the program's output. */
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    close(ConnectionNumber(d));
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  while (now_ms() - start < 30000) {
    usleep(2000);
    Window w = find_window(d, pid);
    if (!w) continue;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.height <= margin + 10) continue;
    int left = text_probe ? box[0] : 0;
    int width = text_probe ? box[2] : a.width;
    int height = text_probe ? box[3] : a.height - margin;
    if (left + width > a.width || margin + height > a.height) continue;
    XImage* img = XGetImage(d, w, left, margin, width, height, AllPlanes, ZPixmap);
    if (!img) continue;
    unsigned long background = XGetPixel(img, img->width - 1, img->height - 1);
    int painted = 0, dark = 0, light = 0;
    for (int y = 0; y < img->height && !painted; y += text_probe ? 1 : 2) {
      for (int x = 0; x < img->width; x += text_probe ? 1 : 2) {
        unsigned long pixel = XGetPixel(img, x, y);
        int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
        dark |= r < 64 && g < 64 && b < 64;
        light |= r > 190 && g > 190 && b > 190;
        if (text_probe ? dark && light : pixel != background) {
          painted = 1;
          break;
        }
      }
    }
    XDestroyImage(img);
    if (painted) {
      printf("%.0f %d\n", now_ms() - start, pid);
      fflush(stdout);
      return 0;
    }
  }
  printf("timeout %d\n", pid);
  return 1;
}
