// The show window on Linux, through SDL2: the window, the display modes and
// their switch, the GL context and entry points, and the window's events.
// SDL's off-screen driver gives a headless run a real GL context without any
// display. SDL puts the previous display mode back when the window goes away
// or SDL shuts down.

#include "platform/linux/sdl_events.h"

#include "platform/demo_settings.h"
#include "platform/demo_window.h"

#include "platform/console.h"
#include "platform/gl_entry_points.h"
#include "platform/interrupts.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

SDL_Window* demoWindow = nullptr;
SDL_GLContext demoContext = nullptr;

bool isDisplayless(const char* driver)
{
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

} // namespace

bool startVideo(WindowKind kind, std::string& error)
{
    // A driver named in the environment is the user's choice and is kept;
    // otherwise a headless run always takes the off-screen driver.
    // SIGINT and SIGTERM stay the program's (platform/interrupts.h): SDL
    // would turn them into a closed window, and while the settings dialog
    // runs nobody would see that.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    bool driverChosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (kind == WindowKind::headless && !driverChosen)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // Without a Wayland display named, asking for one only makes its library
    // complain on stderr: then X11 and the console's KMS/DRM are tried.
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    if (kind != WindowKind::headless && !driverChosen && (!waylandDisplay || !*waylandDisplay))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM");
    const char* noDisplay = "no display found. To see the show on this machine, render it to a video file: "
                            "--headless --video show.mp4 (or one still frame: --headless --time 5 --screenshot "
                            "frame.bmp).";
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = kind != WindowKind::headless && !driverChosen
                    ? std::string(noDisplay)
                    : std::string("cannot start the video system (") + SDL_GetError() +
                          "). Without a display, run with --headless, for example --headless --video show.mp4.";
        return false;
    }
    // SDL falls back to its off-screen driver when no display answers; a show
    // meant for a screen must not silently render into nothing.
    if (kind != WindowKind::headless && !driverChosen && isDisplayless(SDL_GetCurrentVideoDriver())) {
        SDL_Quit();
        error = noDisplay;
        return false;
    }
    return true;
}

void createDemoWindow(const DisplayMode& mode, WindowKind kind)
{
    screenWidth = mode.width;
    screenHeight = mode.height;

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    const char* title = ":: Vantrel :: GO - MAKE A DEMO ::";
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (kind == WindowKind::fullScreen)
        flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    int position = kind == WindowKind::windowed ? SDL_WINDOWPOS_CENTERED : 0;
    demoWindow = SDL_CreateWindow(title, position, position, screenWidth, screenHeight, flags);
    if (!demoWindow) {
        printError("mirelda: cannot open the show window: %s\n", SDL_GetError());
        leaveDemo(1);
    }
    if (kind == WindowKind::fullScreen) {
        // Switch the display to exactly the chosen mode; SDL puts the previous
        // mode back when the window goes away or SDL shuts down.
        SDL_DisplayMode wanted{};
        wanted.w = mode.width;
        wanted.h = mode.height;
        wanted.refresh_rate = mode.refreshRate;
        SDL_SetWindowDisplayMode(demoWindow, &wanted);
        SDL_SetWindowFullscreen(demoWindow, SDL_WINDOW_FULLSCREEN);
        SDL_ShowWindow(demoWindow);
    }

    demoContext = SDL_GL_CreateContext(demoWindow);
    if (!demoContext) {
        printError("mirelda: cannot create an OpenGL context: %s\n", SDL_GetError());
        leaveDemo(1);
    }
    SDL_GL_MakeCurrent(demoWindow, demoContext);
    loadGlEntryPoints();
    SDL_ShowCursor(SDL_DISABLE);
}

void enumerateDisplayModes()
{
    std::vector<DisplayMode> reported;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w > 0 && mode.h > 0)
            reported.push_back({mode.w, mode.h, mode.refresh_rate});
    }
    displayModes = distinctModes(reported);
    defaultModeIndex = preferredModeIndex(displayModes);
}

void* lookUpGlEntryPoint(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

int pumpMessages()
{
    SDL_GL_SwapWindow(demoWindow);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT)
            return 0;
        handleDemoEvent(event);
    }
    leaveIfInterrupted();
    return 1;
}

void pumpMessagesWithoutFrame()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT)
            leaveDemo(0);
        handleDemoEvent(event);
    }
    leaveIfInterrupted();
}

void handleDemoEvent(const SDL_Event& event)
{
    if (event.type == SDL_AUDIODEVICEREMOVED && event.adevice.iscapture == 0 && audioDeviceRemoved)
        audioDeviceRemoved(event.adevice.which);
    if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_RIGHT)
        handleDemoInput(DemoInput::rightButton);
    if (event.type != SDL_KEYDOWN)
        return;
    // Keys pressed with Alt held are system keys: no handler sees them.
    if (event.key.keysym.mod & KMOD_ALT)
        return;
    switch (event.key.keysym.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        handleDemoInput(DemoInput::enterKey);
        break;
    case SDLK_ESCAPE:
        handleDemoInput(DemoInput::escapeKey);
        break;
    case SDLK_SPACE:
        handleDemoInput(DemoInput::spaceKey);
        break;
    default:
        break;
    }
}

void shutDownVideo()
{
    SDL_Quit();
    demoWindow = nullptr;
    demoContext = nullptr;
}
