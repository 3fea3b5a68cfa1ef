/*
 * Provides tests with an X display and watches the top-level windows mapped on it. ensureXDisplay
 * keeps a DISPLAY that is already set, or starts Xvfb through startVirtualXServer. It then records
 * the server's pid in virtualDisplay and registers endVirtualDisplay with atexit. watchXWindows
 * opens one shared connection and subscribes to structure events on the root window. The window
 * functions below all use that connection, so watchXWindows must succeed before any of them is
 * called. waitForXWindow drops the map events it passes over without counting them, and both it
 * and countMappedXWindows reset mappedSinceLastLook.
 */
#include "tests/support/x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Set only by ensureXDisplay; stays -1 when DISPLAY was already set.
pid_t virtualDisplay = -1;
// Null until watchXWindows opens it, and again after endVirtualDisplay.
Display* display = nullptr;
// Root-window maps read by countMappedXWindows but not yet reported; a successful waitForXWindow
// also resets it to 0.
int mappedSinceLastLook = 0;

// Runs at exit. It closes the connection first, then terminates the server and waits for it so no
// Xvfb is left behind. Each step is skipped when there is nothing to end.
void endVirtualDisplay()
{
    if (display)
        XCloseDisplay(display);
    display = nullptr;
    if (virtualDisplay > 0) {
        kill(virtualDisplay, SIGTERM);
        waitpid(virtualDisplay, nullptr, 0);
        virtualDisplay = -1;
    }
}

bool titled(Window window, const std::string& title)
{
    char* name = nullptr;
    // XFetchName can succeed yet leave the name null for an untitled window, so the status and the
    // pointer are both checked before comparing.
    bool same = XFetchName(display, window, &name) && name && title == name;
    if (name)
        XFree(name);
    return same;
}

} // namespace

pid_t startVirtualXServer(std::string& error)
{
    // Xvfb reports the display number it picks through the write end of this pipe.
    int numberPipe[2];
    if (pipe(numberPipe) != 0) {
        error = std::string("cannot make a pipe for Xvfb: ") + std::strerror(errno);
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // The server goes with the test program, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The child's stdout and stderr go to /dev/null.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        close(numberPipe[0]);
        const std::string fd = std::to_string(numberPipe[1]);
        // No display number given: Xvfb takes the first free one and writes
        // it to fd.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        // Reached only when execlp fails; _exit keeps the child from running the parent's atexit
        // handlers.
        _exit(127);
    }
    // The parent drops its copy of the write end, so the read below sees end of file if Xvfb exits
    // without writing.
    close(numberPipe[1]);
    if (pid < 0) {
        close(numberPipe[0]);
        error = std::string("fork: ") + std::strerror(errno);
        return -1;
    }
    std::string number;
    pollfd ready{numberPipe[0], POLLIN, 0};
    // Reads one byte at a time until a newline, end of file, a read error, or 60 s with no data.
    // For example, Xvfb writing "1\n" leaves number "1", and DISPLAY becomes ":1".
    while (poll(&ready, 1, 60000) > 0) {
        char c = 0;
        if (read(numberPipe[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(numberPipe[0]);
    // Nothing read means Xvfb failed or timed out; it is stopped and reaped before the error is
    // returned.
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        error = "Xvfb did not start (is the xvfb package installed?)";
        return -1;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return pid;
}

bool ensureXDisplay(std::string& error)
{
    const char* named = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset.
    if (named && *named)
        return true;
    virtualDisplay = startVirtualXServer(error);
    if (virtualDisplay < 0) {
        error = "no DISPLAY is set and " + error;
        return false;
    }
    // Registered only after a successful start. PR_SET_PDEATHSIG in the child covers endings that
    // skip atexit handlers.
    std::atexit(endVirtualDisplay);
    return true;
}

bool ownXDisplay()
{
    return virtualDisplay > 0;
}

bool watchXWindows(std::string& error)
{
    // A repeated call reuses the open connection.
    if (display)
        return true;
    display = XOpenDisplay(nullptr);
    if (!display) {
        error = "cannot open the X display";
        return false;
    }
    // Selecting SubstructureNotifyMask on the root delivers a MapNotify for each top-level window.
    // XSync makes the selection take effect before the caller shows any window.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    return true;
}

unsigned long waitForXWindow(const std::string& title, double timeoutSeconds)
{
    // The deadline uses the monotonic clock, so changes to the wall clock do not alter the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    Window root = DefaultRootWindow(display);
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            // Only maps whose event window is the root count as top-level; every other event is
            // discarded.
            if (event.type == MapNotify && event.xmap.event == root && titled(event.xmap.window, title)) {
                mappedSinceLastLook = 0;
                return event.xmap.window;
            }
        }
        // The remaining time is truncated to whole milliseconds, so less than 1 ms left ends the
        // wait with 0.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return 0;
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        // Sleeps until the connection has data or the time runs out; the loop then drains the
        // queue again.
        poll(&ready, 1, int(left.count()));
    }
}

int countMappedXWindows()
{
    // XSync first, so map events the server has already sent are queued before counting.
    XSync(display, False);
    Window root = DefaultRootWindow(display);
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.event == root)
            ++mappedSinceLastLook;
    }
    int count = mappedSinceLastLook;
    mappedSinceLastLook = 0;
    return count;
}

void clickXWindow(unsigned long window, int x, int y)
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    // XTest moves the pointer in root coordinates, so the window-relative point is translated
    // first.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    // Screen -1 is the current screen. The press and release happen where the pointer was moved,
    // and XSync flushes them.
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

void requestXWindowClose(unsigned long window)
{
    // Zero-initialised, so the fields left unset are 0 in the WM_DELETE_WINDOW message.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // Sent with no event mask, so it goes to the client that created the window; XSync flushes it
    // before returning.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}
