// The show window on Windows: a Win32 window with a WGL context, the display
// modes (EnumDisplaySettingsA) and their switch (ChangeDisplaySettingsA with
// CDS_FULLSCREEN, put back by the program on every way out and by the system
// when the process ends), the message pumps and the window's keys. A
// headless run gets a window that is never shown, with the same context, and
// the display stays as it is; so it still needs a desktop to make windows on
// (Wine needs an X display). Needs USER32, GDI32, OPENGL32 and KERNEL32.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/demo_settings.h"
#include "platform/demo_window.h"
#include "platform/win32/interrupt_event.h"

#include "platform/console.h"
#include "platform/gl_entry_points.h"
#include "platform/interrupts.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const windowClassName = "Vantrel Demo Window";
const char* const windowTitle = ":: Vantrel :: GO - MAKE A DEMO ::";

HINSTANCE instance = nullptr;
bool classRegistered = false;
HWND demoWindow = nullptr;
HDC deviceContext = nullptr;
HGLRC demoContext = nullptr;
bool cursorHidden = false;
// The show window was closed (WM_CLOSE, Alt+F4, WM_QUIT); it stays closed.
bool windowClosed = false;
// The outer size the window being made must be allowed to have, also where
// it is larger than the screen.
SIZE wantedWindowSize{0, 0};
// Set from the main thread, read by the console's close event too.
std::atomic<bool> displaySwitched{false};
bool restoreRegisteredAtExit = false;

struct DemoKey {
    WPARAM virtualKey;
    DemoInput input;
};

// Return and the keypad's Enter both arrive as VK_RETURN. Keys held repeat
// as further WM_KEYDOWN messages, and each counts as a press.
const DemoKey demoKeys[] = {
    {VK_RETURN, DemoInput::enterKey},
    {VK_ESCAPE, DemoInput::escapeKey},
    {VK_SPACE, DemoInput::spaceKey},
};

struct DisplayChangeFailure {
    LONG result;
    const char* reason;
};

const DisplayChangeFailure displayChangeFailures[] = {
    {DISP_CHANGE_BADMODE, "the display does not offer this mode"},
    {DISP_CHANGE_FAILED, "the display driver failed to set it"},
    {DISP_CHANGE_RESTART, "the computer would have to restart for it"},
    {DISP_CHANGE_BADPARAM, "the system refused the request"},
    {DISP_CHANGE_BADFLAGS, "the system refused the request"},
    {DISP_CHANGE_NOTUPDATED, "the settings could not be stored"},
    {DISP_CHANGE_BADDUALVIEW, "the display is part of a DualView"},
};

// The system's text for `code` as one line without the closing full stop;
// `fallback` when there is no code to tell.
std::string systemErrorText(DWORD code, const char* fallback)
{
    if (code == ERROR_SUCCESS)
        return fallback;
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string line = length > 0 && text ? std::string(text, length) : "system error " + std::to_string(code);
    if (text)
        LocalFree(text);
    std::replace(line.begin(), line.end(), '\r', ' ');
    std::replace(line.begin(), line.end(), '\n', ' ');
    while (!line.empty() && (line.back() == ' ' || line.back() == '.'))
        line.pop_back();
    return line;
}

std::string lastErrorText(const char* fallback)
{
    return systemErrorText(GetLastError(), fallback);
}

LRESULT CALLBACK demoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
        for (const DemoKey& key : demoKeys)
            if (key.virtualKey == wParam)
                handleDemoInput(key.input);
        break;
    case WM_RBUTTONDOWN:
        handleDemoInput(DemoInput::rightButton);
        break;
    case WM_CLOSE:
        // The window and its context stay until the way out; the pump
        // reports the window closed.
        if (window == demoWindow) {
            windowClosed = true;
            return 0;
        }
        break;
    case WM_DESTROY:
        if (window == demoWindow)
            windowClosed = true;
        break;
    case WM_SYSCOMMAND:
        // Alt or F10 alone would start the keyboard's menu mode, whose modal
        // loop holds the pump; the screen saver and the monitor's power
        // saving stay off while the show runs.
        if ((wParam & 0xFFF0) == SC_KEYMENU || (wParam & 0xFFF0) == SC_SCREENSAVE ||
            (wParam & 0xFFF0) == SC_MONITORPOWER)
            return 0;
        break;
    case WM_GETMINMAXINFO: {
        // A captioned window would otherwise be cut to the screen's size,
        // and with it the client area the show draws into.
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMaxTrackSize.x = std::max(info->ptMaxTrackSize.x, wantedWindowSize.cx);
        info->ptMaxTrackSize.y = std::max(info->ptMaxTrackSize.y, wantedWindowSize.cy);
        break;
    }
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool registerWindowClass()
{
    if (classRegistered)
        return true;
    instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = demoWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = windowClassName;
    classRegistered = RegisterClassExA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return classRegistered;
}

// Switches the display to `mode` until the way out, or ends the program: a
// show in a mode it did not ask for would be drawn at the wrong size.
void switchDisplayMode(const DisplayMode& mode)
{
    DEVMODEA wanted{};
    wanted.dmSize = sizeof wanted;
    wanted.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    wanted.dmPelsWidth = DWORD(mode.width);
    wanted.dmPelsHeight = DWORD(mode.height);
    // 0 and 1 stand for the display's default rate.
    if (mode.refreshRate > 1) {
        wanted.dmFields |= DM_DISPLAYFREQUENCY;
        wanted.dmDisplayFrequency = DWORD(mode.refreshRate);
    }
    // Marked first: a close event during the switch puts the mode back too.
    displaySwitched = true;
    const LONG result = ChangeDisplaySettingsA(&wanted, CDS_FULLSCREEN);
    if (result == DISP_CHANGE_SUCCESSFUL)
        return;
    std::string reason = "error " + std::to_string(result);
    for (const DisplayChangeFailure& failure : displayChangeFailures)
        if (failure.result == result)
            reason = failure.reason;
    printError("mirelda: cannot switch the display to %dx%d at %d Hz: %s\n", mode.width, mode.height,
               mode.refreshRate, reason.c_str());
    leaveDemo(1);
}

[[noreturn]] void failContext(const std::string& reason)
{
    printError("mirelda: cannot create an OpenGL context: %s\n", reason.c_str());
    leaveDemo(1);
}

// Handles every pending message; false once the window is closed.
bool drainMessages()
{
    MSG message{};
    while (!windowClosed && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // What is behind it stays in the queue.
            windowClosed = true;
            break;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return !windowClosed;
}

} // namespace

bool startVideo(WindowKind kind, std::string& error)
{
    // Pixels are pixels: without this a scaled desktop would stretch the
    // show's window and its frames.
    SetProcessDPIAware();
    // A window of the show's class that is never shown, and its device
    // context: without a desktop to draw on, either fails.
    HWND probe = registerWindowClass() ? CreateWindowExA(0, windowClassName, windowTitle, WS_POPUP, 0, 0, 1, 1,
                                                         nullptr, nullptr, instance, nullptr)
                                       : nullptr;
    HDC probeContext = probe ? GetDC(probe) : nullptr;
    const std::string reason = lastErrorText("no window can be made");
    if (probeContext)
        ReleaseDC(probe, probeContext);
    if (probe)
        DestroyWindow(probe);
    if (probeContext)
        return true;
    if (kind != WindowKind::headless)
        error = "no display found. To see the show on this machine, render it to a video file: "
                "--headless --video show.mp4 (or one still frame: --headless --time 5 --screenshot "
                "frame.bmp).";
    else
        error = "cannot start the video system (" + reason + ")";
    return false;
}

void createDemoWindow(const DisplayMode& mode, WindowKind kind)
{
    screenWidth = mode.width;
    screenHeight = mode.height;

    // Full screen: borderless at (0, 0), shown before the switch as the show
    // always did. Windowed: a captioned window that cannot be resized, its
    // client area the mode's size, in the middle of the screen. Headless: a
    // borderless window that is never shown.
    DWORD style = WS_POPUP;
    RECT frame{0, 0, screenWidth, screenHeight};
    if (kind == WindowKind::fullScreen)
        style |= WS_VISIBLE;
    if (kind == WindowKind::windowed) {
        style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        AdjustWindowRectEx(&frame, style, FALSE, 0);
        const LONG width = frame.right - frame.left, height = frame.bottom - frame.top;
        const LONG left = std::max<LONG>((GetSystemMetrics(SM_CXSCREEN) - width) / 2, 0);
        const LONG top = std::max<LONG>((GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0);
        frame = {left, top, left + width, top + height};
    }
    wantedWindowSize = {frame.right - frame.left, frame.bottom - frame.top};
    if (registerWindowClass())
        demoWindow = CreateWindowExA(0, windowClassName, windowTitle, style, frame.left, frame.top,
                                     wantedWindowSize.cx, wantedWindowSize.cy, nullptr, nullptr, instance, nullptr);
    if (!demoWindow) {
        printError("mirelda: cannot open the show window: %s\n", lastErrorText("no window can be made").c_str());
        leaveDemo(1);
    }
    if (kind == WindowKind::fullScreen) {
        // An exit that passes by leaveDemo puts the mode back too.
        if (!restoreRegisteredAtExit)
            restoreRegisteredAtExit = std::atexit(restoreDisplayMode) == 0;
        switchDisplayMode(mode);
    }
    if (kind != WindowKind::headless) {
        ShowWindow(demoWindow, SW_SHOWNORMAL);
        UpdateWindow(demoWindow);
    }

    deviceContext = GetDC(demoWindow);
    if (!deviceContext)
        failContext(lastErrorText("the window has no device context"));
    PIXELFORMATDESCRIPTOR wanted{};
    wanted.nSize = sizeof wanted;
    wanted.nVersion = 1;
    wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    wanted.iPixelType = PFD_TYPE_RGBA;
    wanted.cColorBits = 32;
    wanted.cDepthBits = 24;
    wanted.cStencilBits = 8;
    wanted.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(deviceContext, &wanted);
    if (format == 0)
        failContext(lastErrorText("no double-buffered RGBA pixel format"));
    if (!SetPixelFormat(deviceContext, format, &wanted))
        failContext(lastErrorText("the pixel format cannot be set"));
    demoContext = wglCreateContext(deviceContext);
    if (!demoContext)
        failContext(lastErrorText("wglCreateContext failed"));
    if (!wglMakeCurrent(deviceContext, demoContext))
        failContext(lastErrorText("wglMakeCurrent failed"));
    loadGlEntryPoints();
    ShowCursor(FALSE);
    cursorHidden = true;
}

void enumerateDisplayModes()
{
    std::vector<DisplayMode> reported;
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i)
        if (mode.dmPelsWidth > 0 && mode.dmPelsHeight > 0)
            reported.push_back({int(mode.dmPelsWidth), int(mode.dmPelsHeight), int(mode.dmDisplayFrequency)});
    displayModes = distinctModes(reported);
    defaultModeIndex = preferredModeIndex(displayModes);
}

void* lookUpGlEntryPoint(const char* name)
{
    // Some drivers answer 1, 2, 3 or -1 instead of null for a name they lack;
    // OpenGL 1.1's own functions come from opengl32.dll itself.
    PROC address = wglGetProcAddress(name);
    const intptr_t value = reinterpret_cast<intptr_t>(address);
    if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) {
        HMODULE library = GetModuleHandleA("opengl32.dll");
        address = library ? GetProcAddress(library, name) : nullptr;
    }
    return reinterpret_cast<void*>(address);
}

int pumpMessages()
{
    if (windowClosed)
        return 0;
    SwapBuffers(deviceContext);
    if (!drainMessages())
        return 0;
    leaveIfInterrupted();
    return 1;
}

void pumpMessagesWithoutFrame()
{
    if (!drainMessages())
        leaveDemo(0);
    leaveIfInterrupted();
}

void restoreDisplayMode()
{
    if (displaySwitched.exchange(false))
        ChangeDisplaySettingsA(nullptr, 0);
}

void shutDownVideo()
{
    // The desktop's mode first: whatever happens after, the display is back.
    restoreDisplayMode();
    if (demoContext) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(demoContext);
        demoContext = nullptr;
    }
    if (deviceContext) {
        ReleaseDC(demoWindow, deviceContext);
        deviceContext = nullptr;
    }
    if (demoWindow) {
        HWND window = demoWindow;
        demoWindow = nullptr;
        DestroyWindow(window);
    }
    if (cursorHidden) {
        ShowCursor(TRUE);
        cursorHidden = false;
    }
}
