// A small X program for the picture-and-sound tests of vexil play: makes the test movies, plays one
// with the frame number in the window title and reports when frame 0 and a later frame appeared, by the
// X server's own time stamps of the title changes.
//
// Usage: play_watch make DIR      writes DIR/sync.vxl and DIR/tracks.vxl (tests/support/sync_movies.h)
//        play_watch play VEXIL DIR MOVIE FRAME [ARGS...]
//                                 runs "VEXIL play DIR/MOVIE --show-frame ARGS..." and prints "frames 0
//                                 and FRAME shown T ms apart in a W x H window"
// Exit codes: 0 done, 1 bad arguments, 2 a movie could not be made, 3 the player did not start or its
// window did not show both frames (also when the first title change came before the window was seen),
// 4 the player did not end.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/sync_movies.h"

namespace {

double now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

std::string window_title(Display* d, Window w) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(d, w, &name) && name) title = name;
  if (name) XFree(name);
  return title;
}

// The player's process; killed if it still runs when this ends.
struct Child {
  pid_t pid = -1;
  int status = -1;
  bool exited(double wait_ms) {
    const double until = now_ms() + wait_ms;
    for (;;) {
      int s = 0;
      if (pid > 0 && waitpid(pid, &s, WNOHANG) == pid) {
        status = s;
        pid = -1;
      }
      if (pid <= 0) return true;
      if (now_ms() >= until) return false;
      usleep(2000);
    }
  }
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

int play(const std::string& vexil, const std::string& dir, const std::string& movie, unsigned frame,
         const std::vector<std::string>& extra) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "cannot open the display\n");
    return 3;
  }
  const Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);

  std::vector<std::string> args = {vexil, "play", dir + "/" + movie, "--show-frame"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    close(ConnectionNumber(d));
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (child.pid < 0) return 3;

  const std::string first = "vexil play - Frame: 1";
  const std::string later = "vexil play - Frame: " + std::to_string(frame + 1);
  long first_at = -1, later_at = -1;
  bool missed = false;
  int width = 0, height = 0;
  const double give_up = now_ms() + 30000;
  while (later_at < 0 && !missed && now_ms() < give_up && !child.exited(0)) {
    pollfd p = {ConnectionNumber(d), POLLIN, 0};
    if (!XPending(d)) poll(&p, 1, 20);
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == CreateNotify && e.xcreatewindow.parent == root) {
        const Window w = e.xcreatewindow.window;
        XSelectInput(d, w, PropertyChangeMask | StructureNotifyMask);
        // A title change before this point has no time stamp for us.
        if (window_title(d, w).rfind("vexil play - Frame: ", 0) == 0) missed = true;
      } else if (e.type == PropertyNotify && e.xproperty.atom == XA_WM_NAME) {
        const std::string title = window_title(d, e.xproperty.window);
        const long t = static_cast<long>(e.xproperty.time);
        if (first_at < 0 && title == first) {
          first_at = t;
          XWindowAttributes a;
          if (XGetWindowAttributes(d, e.xproperty.window, &a)) width = a.width, height = a.height;
        }
        if (first_at >= 0 && later_at < 0 && title == later) later_at = t;
      }
    }
  }
  int result = 0;
  if (first_at < 0 || later_at < 0) {
    std::fprintf(stderr, "the title never showed %s%s\n", first_at < 0 ? first.c_str() : later.c_str(),
                 missed ? " (it changed before the window was seen)" : "");
    result = 3;
  } else {
    std::printf("frames 0 and %u shown %ld ms apart in a %d x %d window\n", frame, later_at - first_at, width,
                height);
    std::fflush(stdout);
  }
  if (!child.exited(30000) && result == 0) result = 4;
  XCloseDisplay(d);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && !std::strcmp(argv[1], "make")) return make_sync_movies(argv[2]) ? 0 : 2;
  if (argc >= 6 && !std::strcmp(argv[1], "play"))
    return play(argv[2], argv[3], argv[4], static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)),
                std::vector<std::string>(argv + 6, argv + argc));
  std::fprintf(stderr, "usage: play_watch make DIR | play_watch play VEXIL DIR MOVIE FRAME [ARGS...]\n");
  return 1;
}
