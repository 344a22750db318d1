// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

// startwatch: runs a program and measures the wall time from just before it
// is started to the first map of a top-level window on the X display.
//
//   startwatch [--timeout SECONDS] PROGRAM [ARGUMENT...]
//
// Prints "PID MILLISECONDS CPU_MILLISECONDS" on one line as soon as the window
// is mapped, then waits for the program to end (the caller reads its memory and
// ends it). The CPU time is what all the program's threads had run by then
// (from /proc/PID/task/*/schedstat), which a busy machine disturbs less than
// the wall time.
// The program's own output goes to /dev/null so that it cannot mix with ours.
//
// The root window's SubstructureNotify is selected, and the server has
// confirmed it, before the program starts, so no map can be missed; events
// are read as they come, without polling intervals.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double seconds(const timespec &t)
{
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double now()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return seconds(t);
}

// The _NET_WM_PID that the window's client announced, or 0 if none.
long windowPid(Display *display, Window window)
{
    const Atom property = XInternAtom(display, "_NET_WM_PID", True);
    if (property == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &remaining, &data)
            == Success
        && data) {
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = *reinterpret_cast<long *>(data);
        XFree(data);
    }
    return pid;
}

// Nanoseconds on a CPU of all threads of a process, or -1 if unreadable.
long long cpuNanoseconds(pid_t pid)
{
    const std::string tasksPath = "/proc/" + std::to_string(pid) + "/task";
    DIR *tasks = opendir(tasksPath.c_str());
    if (!tasks)
        return -1;
    long long total = 0;
    while (const dirent *task = readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        const std::string statPath = tasksPath + '/' + task->d_name + "/schedstat";
        if (FILE *file = std::fopen(statPath.c_str(), "r")) {
            long long onCpu = 0;
            if (std::fscanf(file, "%lld", &onCpu) == 1)
                total += onCpu;
            std::fclose(file);
        }
    }
    closedir(tasks);
    return total;
}

int usage()
{
    std::fprintf(stderr, "usage: startwatch [--timeout SECONDS] PROGRAM [ARGUMENT...]\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    double timeout = 30;
    int first = 1;
    if (first < argc && std::strcmp(argv[first], "--timeout") == 0) {
        if (first + 1 >= argc)
            return usage();
        timeout = std::atof(argv[first + 1]);
        first += 2;
    }
    if (first >= argc || timeout <= 0)
        return usage();

    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "startwatch: cannot open display \"%s\"\n", XDisplayName(nullptr));
        return 2;
    }
    const int connection = ConnectionNumber(display);
    // The program must not inherit our connection to the server.
    fcntl(connection, F_SETFD, FD_CLOEXEC);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("startwatch: fork");
        return 2;
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execvp(argv[first], argv + first);
        _exit(127);
    }

    double mapped = -1;
    while (mapped < 0) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify || event.xmap.event != root)
                continue;
            const double at = now();
            // Only a window of the started program counts; one that does not
            // name its process is taken as the program's, since the display
            // is the benchmark's own.
            const long owner = windowPid(display, event.xmap.window);
            if (owner == 0 || owner == pid) {
                mapped = at;
                break;
            }
        }
        if (mapped >= 0)
            break;

        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "startwatch: %s ended (status %d) before mapping a window\n",
                         argv[first], status);
            return 1;
        }
        if (now() - start > timeout) {
            std::fprintf(stderr, "startwatch: no window from %s within %g s\n", argv[first], timeout);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return 1;
        }
        pollfd descriptor {connection, POLLIN, 0};
        if (poll(&descriptor, 1, 20) < 0 && errno != EINTR) {
            std::perror("startwatch: poll");
            return 2;
        }
    }

    const long long cpu = cpuNanoseconds(pid);
    std::printf("%d %.3f %.3f\n", int(pid), (mapped - start) * 1000.0, cpu < 0 ? -1.0 : double(cpu) / 1e6);
    std::fflush(stdout);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    XCloseDisplay(display);
    return 0;
}
