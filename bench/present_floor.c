// What presenting alone costs at 60 frames a second, with no game and no drawing: a 1280x600
// window, three 200x100 parts of a shared-memory image sent each frame, then either a round
// trip to the X server (as SDL's window surface does) or only a flush.
// Usage: present_floor sync|flush SECONDS (bench/present_floor.sh builds and runs it).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: present_floor sync|flush SECONDS\n");
    return 2;
  }
  const int roundTrip = strcmp(argv[1], "sync") == 0, secs = atoi(argv[2]);
  Display* d = XOpenDisplay(NULL);
  if (!d || !XShmQueryExtension(d)) {
    fprintf(stderr, "present_floor: no X display with shared memory\n");
    return 1;
  }
  const int s = DefaultScreen(d);
  Window w = XCreateSimpleWindow(d, RootWindow(d, s), 0, 0, 1280, 600, 0, 0, 0);
  XMapWindow(d, w);
  XShmSegmentInfo info;
  XImage* im = XShmCreateImage(d, DefaultVisual(d, s), (unsigned)DefaultDepth(d, s), ZPixmap, NULL,
                               &info, 1280, 600);
  info.shmid = shmget(IPC_PRIVATE, (size_t)im->bytes_per_line * (size_t)im->height, IPC_CREAT | 0600);
  info.shmaddr = im->data = shmat(info.shmid, 0, 0);
  info.readOnly = False;
  XShmAttach(d, &info);
  XSync(d, False);
  shmctl(info.shmid, IPC_RMID, 0);
  GC gc = XCreateGC(d, w, 0, 0);
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  for (int f = 0; f < secs * 60; ++f) {
    unsigned* px = (unsigned*)im->data;
    for (int x = 0; x < 600; ++x) px[x] = (unsigned)f * 1234567u + (unsigned)x;  // a change
    for (int r = 0; r < 3; ++r)
      XShmPutImage(d, w, gc, im, r * 200, r * 100, r * 200, r * 100, 200, 100, False);
    if (roundTrip)
      XSync(d, False);
    else
      XFlush(d);
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
    }
    t.tv_nsec += 16666667;
    if (t.tv_nsec >= 1000000000) t.tv_nsec -= 1000000000, t.tv_sec++;
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL);
  }
  XShmDetach(d, &info);
  XCloseDisplay(d);
  return 0;
}
