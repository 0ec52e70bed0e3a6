// window_timer: starts a command and reports how long its first top-level window took to be
// mapped on the X display, then ends the command.
//
//   window_timer [--timeout SECONDS] COMMAND [ARGUMENTS...]
//
// Prints one line: milliseconds from the start to the map, the command's user + system CPU in
// milliseconds (up to its end, which follows the map at once), and the window's size, e.g.
// "212.4 180.0 493x329". Exit code 1 when the command ends or the time runs out without a
// window. Needs a display without a window manager (Xvfb), where a top-level window is a child
// of the root window, so that the root's structure events show its map.

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double nowMs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double cpuMs(const rusage &usage)
{
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// A window may be gone by the time its size is asked for; that is no reason to stop.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    double timeoutMs = 30000;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--timeout") == 0) {
        timeoutMs = std::atof(argv[2]) * 1e3;
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: window_timer [--timeout SECONDS] COMMAND [ARGUMENTS...]\n");
        return 2;
    }

    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_timer: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = nowMs();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("window_timer: fork");
        return 2;
    }
    if (child == 0) {
        // Its own process group, so that helpers it starts end with it.
        setpgid(0, 0);
        execvp(argv[first], argv + first);
        std::perror("window_timer: exec");
        _exit(127);
    }
    setpgid(child, child);

    double mappedAt = -1;
    int width = 0, height = 0;
    const int fd = ConnectionNumber(display);
    while (mappedAt < 0) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == root
                && !event.xmap.override_redirect) {
                mappedAt = nowMs();
                XWindowAttributes attributes {};
                if (XGetWindowAttributes(display, event.xmap.window, &attributes)) {
                    width = attributes.width;
                    height = attributes.height;
                }
                break;
            }
        }
        if (mappedAt >= 0)
            break;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "window_timer: the command ended without a window\n");
            return 1;
        }
        const double left = timeoutMs - (nowMs() - start);
        if (left <= 0)
            break;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval wait {0, 10000}; // looks at the child again every 10 ms
        select(fd + 1, &readable, nullptr, nullptr, &wait);
    }

    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    rusage usage {};
    int status = 0;
    wait4(child, &status, 0, &usage);
    XCloseDisplay(display);
    if (mappedAt < 0) {
        std::fprintf(stderr, "window_timer: no window within the time allowed\n");
        return 1;
    }
    std::printf("%.1f %.1f %dx%d\n", mappedAt - start, cpuMs(usage), width, height);
    return 0;
}
