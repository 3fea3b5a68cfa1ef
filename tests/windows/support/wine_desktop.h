#pragma once

// The X side of a Wine session (tests/windows/support/wine_session.h): the
// windows Wine makes on the session's display, seen, pictured and driven
// from outside as a user's keyboard and mouse would. Waiting for a window
// to appear, clicking the first button and asking a window to close come
// from tests/support/x_display.h; these are the rest.

#include <cstdint>
#include <string>
#include <vector>

// Starts watching the display's top-level windows (the session must have
// started): for x_display.h's waitForXWindow and for the calls below. An X
// error about a window that has gone in the meantime is ignored.
bool watchWineWindows(std::string& error);

// Forgets what was seen of the windows of the runs before: the X server
// gives a new program's windows the ids of those of an ended one, so an old
// event (a window mapped, resized, destroyed) would pass for a new one's.
// Call before starting a program whose windows are waited for.
void forgetWindowEvents();

// The window's place on the screen and its size, with Wine's own frame
// (caption and borders are drawn by Wine inside the X window).
struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
};
WindowPlace windowPlace(unsigned long window);

// Where the client area of a captioned, sizable Win32 window
// (WS_OVERLAPPEDWINDOW) starts in its X window: Wine draws the frame itself,
// in a fresh prefix 4 pixels of border on every side and a 19-pixel caption
// under the top one.
struct ClientOrigin {
    int x = 0, y = 0;
};
constexpr ClientOrigin captionedClientOrigin{4, 23};

// The first window titled `title` anywhere in the tree (also inside Wine's
// virtual desktop), 0 when there is none.
unsigned long findXWindow(const std::string& title);

// Gives `window` the keyboard and presses and releases the key named
// `keyName` ("Return", "Escape", "space": X key names).
void pressXKey(unsigned long window, const std::string& keyName);

// Presses and releases mouse button `button` (3: the right one) at (x, y)
// of `window`.
void clickXWindowButton(unsigned long window, int x, int y, int button);

// Waits up to `timeoutSeconds` for `window` to have the size width x height
// and returns true when it has. It returns false as soon as the window is
// destroyed. `seen` gets every size the window had while waited on
// ("1024x768 800x600").
bool waitForXWindowSize(unsigned long window, int width, int height, double timeoutSeconds, std::string& seen);

// What the screen shows in `window`'s rectangle, 8-bit RGB.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return rgb.data() + 3 * (size_t(y) * size_t(width) + size_t(x)); }
};
Picture screenshot(unsigned long window);

// Writes `picture` as a binary PPM file, for looking at a failure.
void writePicture(const Picture& picture, const std::string& file);
