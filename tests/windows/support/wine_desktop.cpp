/*
 * Works on the windows Wine makes on the X display through a second Xlib connection.
 * watchWineWindows must run first: it installs the error handler and opens the connection that
 * every other call here uses without checking it. Windows are found by title with a depth-first
 * walk of the window tree, keys and clicks are faked with XTest, and sizes are awaited through
 * ConfigureNotify events. Screenshots are read from the root window and can be written out as PPM.
 */
#include "tests/windows/support/wine_desktop.h"

#include "tests/support/x_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <fstream>
#include <poll.h>

namespace {

// A connection of our own, beside x_display.h's, for what that one does not
// do; the events it asks for stay apart from x_display's.
Display* display = nullptr;

// Wine destroys windows while we look at them: a call about one that has
// gone fails with BadWindow, which must not end the test program (Xlib's
// default handler exits).
int ignoreXError(Display*, XErrorEvent*)
{
    // Returning lets the failed call come back to its caller, which checks its result: windowPlace
    // and waitForXWindowSize take a zero from XGetWindowAttributes as a window that has gone.
    return 0;
}

bool titled(Window window, const std::string& title)
{
    char* name = nullptr;
    // A window with no name leaves `name` null and counts as untitled; the name is freed whether
    // or not it matched.
    const bool same = XFetchName(display, window, &name) && name && title == name;
    if (name)
        XFree(name);
    return same;
}

Window findIn(Window parent, const std::string& title)
{
    // The parent is checked before its children, and the first match ends the search, so of two
    // windows with one title the one met first in XQueryTree's order wins.
    if (titled(parent, title))
        return parent;
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    // A window destroyed meanwhile makes XQueryTree fail, and its subtree is skipped as if it had
    // no children.
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = findIn(children[i], title);
    if (children)
        XFree(children);
    return found;
}

} // namespace

bool watchWineWindows(std::string& error)
{
    XSetErrorHandler(ignoreXError);
    if (!watchXWindows(error))
        return false;
    // Opened once and kept for the program's life; later calls reuse it.
    if (!display)
        display = XOpenDisplay(nullptr);
    if (!display) {
        error = "cannot open the X display";
        return false;
    }
    return true;
}

void forgetWindowEvents()
{
    if (!display)
        return; // nothing watched yet
    countMappedXWindows();
    // XSync with discard True drops every event already queued on this connection, such as a
    // ConfigureNotify for an ended program's window whose id a new window reuses.
    XSync(display, True);
}

WindowPlace windowPlace(unsigned long window)
{
    WindowPlace geometry;
    XWindowAttributes attributes{};
    // A window that has gone gives an all-zero place, which screenshot takes as nothing to
    // picture.
    if (!XGetWindowAttributes(display, window, &attributes))
        return geometry;
    Window child = 0;
    // The window's own (0, 0) translated to root coordinates is its place on the screen.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &geometry.x, &geometry.y, &child);
    geometry.width = attributes.width;
    geometry.height = attributes.height;
    return geometry;
}

unsigned long findXWindow(const std::string& title)
{
    return findIn(DefaultRootWindow(display), title);
}

void pressXKey(unsigned long window, const std::string& keyName)
{
    // Focus first, so that the faked key goes to this window; RevertToParent hands focus to its
    // parent if the window is destroyed.
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keyName.c_str()));
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

void clickXWindowButton(unsigned long window, int x, int y, int button)
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    // The point is moved into root coordinates because the motion event below, with screen -1,
    // moves the pointer on the current screen.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(display, unsigned(button), False, CurrentTime);
    XSync(display, False);
}

bool waitForXWindowSize(unsigned long window, int width, int height, double timeoutSeconds, std::string& seen)
{
    // Asked for before the size is read, so that no change falls between.
    XSelectInput(display, window, StructureNotifyMask);
    XSync(display, False);
    seen.clear();
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) {
        seen = "(gone)";
        return false;
    }
    // A size is appended only when `seen` does not already end with it, so 800x600 reported three
    // times and then 1024x768 reads "800x600 1024x768".
    auto note = [&](int w, int h) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        if (seen.size() < size.size() || seen.compare(seen.size() - size.size(), size.size(), size) != 0)
            seen += (seen.empty() ? "" : " ") + size;
        return w == width && h == height;
    };
    if (note(attributes.width, attributes.height))
        return true;
    // Pending events are drained first; then poll sleeps on the connection's socket until more
    // arrive or the deadline passes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            // Events for other windows or of other types are taken off the queue and dropped here.
            if (event.type == ConfigureNotify && event.xconfigure.window == window &&
                note(event.xconfigure.width, event.xconfigure.height))
                return true;
            if (event.type == DestroyNotify && event.xdestroywindow.window == window) {
                seen += " (destroyed)";
                return false;
            }
        }
        // Rounded down to whole milliseconds: with under 1 ms left the wait ends, so a timeout of
        // 0.0005 s returns false after the first drain.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        poll(&ready, 1, int(left.count()));
    }
}

Picture screenshot(unsigned long window)
{
    Picture picture;
    const WindowPlace place = windowPlace(window);
    // An empty Picture (0 x 0, no bytes) stands for a window that has gone or has no area.
    if (place.width <= 0 || place.height <= 0)
        return picture;
    // From the root window: what the screen shows there, whatever window
    // draws it. The session's display has 24-bit colour, 8 bits a channel.
    XImage* image = XGetImage(display, DefaultRootWindow(display), place.x, place.y, unsigned(place.width),
                              unsigned(place.height), AllPlanes, ZPixmap);
    if (!image)
        return picture;
    picture.width = place.width;
    picture.height = place.height;
    // Three bytes a pixel, row by row, the layout Picture::at indexes: a 640x480 window takes
    // 921600 bytes.
    picture.rgb.resize(size_t(place.width) * size_t(place.height) * 3);
    for (int y = 0; y < place.height; ++y)
        for (int x = 0; x < place.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* rgb = picture.rgb.data() + 3 * (size_t(y) * size_t(place.width) + size_t(x));
            // Mask, then a fixed shift of 16 or 8 bits for that layout: the pixel 0x12AB34 gives
            // 0x12, 0xAB and 0x34.
            rgb[0] = uint8_t((pixel & image->red_mask) >> 16);
            rgb[1] = uint8_t((pixel & image->green_mask) >> 8);
            rgb[2] = uint8_t(pixel & image->blue_mask);
        }
    // Only the copied bytes outlive the image.
    XDestroyImage(image);
    return picture;
}

void writePicture(const Picture& picture, const std::string& file)
{
    std::ofstream out(file, std::ios::binary);
    // The binary PPM header: the P6 magic, width and height, and the largest channel value,
    // followed by the raw RGB bytes in Picture's own order.
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.rgb.data()), std::streamsize(picture.rgb.size()));
}
