// The show window in a browser: a WebGL2 context on the page's canvas
// (emscripten's HTML5 calls), the keys and the right mouse button of the
// page, and the pumps, which hand the thread back to the browser.
//
// The show's sequence (settings, loading, the frames) is one plain function
// on every system, with the pumps called between its units of work. The
// browser only draws, delivers events and runs timers once the page's code
// returns to it, so the pumps yield with emscripten_sleep(0), which Asyncify
// (-sASYNCIFY) turns into an unwind to the browser and a rewind into the
// same place afterwards. A step function called once per browser frame
// would have split that sequence into states for the browser build alone.

#include "platform/demo_settings.h"
#include "platform/demo_window.h"

#include "platform/console.h"
#include "platform/gl.h"
#include "platform/gl_entry_points.h"
#include "platform/interrupts.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstring>
#include <iterator>

namespace {

const char* const canvasTarget = "#canvas";

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE demoContext = 0;

// What the page's events asked for since the last pump, handled by the pump
// on the show's own stack (an event handler runs while the show is
// suspended and must not leave the program from there).
DemoInput pendingInputs[16];
int pendingInputCount = 0;

void queueInput(DemoInput input)
{
    if (pendingInputCount < int(std::size(pendingInputs)))
        pendingInputs[pendingInputCount++] = input;
}

EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* event, void*)
{
    // Keys pressed with Alt held are system keys: no handler sees them.
    if (event->altKey)
        return EM_FALSE;
    if (std::strcmp(event->code, "Enter") == 0 || std::strcmp(event->code, "NumpadEnter") == 0)
        queueInput(DemoInput::enterKey);
    else if (std::strcmp(event->code, "Escape") == 0)
        queueInput(DemoInput::escapeKey);
    else if (std::strcmp(event->code, "Space") == 0)
        queueInput(DemoInput::spaceKey);
    else
        return EM_FALSE;
    return EM_TRUE; // the page does not scroll on Space
}

EM_BOOL onMouseDown(int, const EmscriptenMouseEvent* event, void*)
{
    if (event->button != 2)
        return EM_FALSE;
    queueInput(DemoInput::rightButton);
    return EM_TRUE;
}

void handlePendingInputs()
{
    // Each is taken off the queue before it is handled: one may leave the
    // program.
    while (pendingInputCount > 0) {
        const DemoInput input = pendingInputs[0];
        --pendingInputCount;
        std::memmove(pendingInputs, pendingInputs + 1, sizeof pendingInputs[0] * size_t(pendingInputCount));
        handleDemoInput(input);
    }
}

} // namespace

bool startVideo(WindowKind, std::string&)
{
    // The page always has its canvas; whether WebGL2 is there shows when the
    // context is made (createDemoWindow).
    return true;
}

void createDemoWindow(const DisplayMode& mode, WindowKind kind)
{
    screenWidth = mode.width;
    screenHeight = mode.height;
    // The canvas's drawing buffer has the mode's size; a headless run draws
    // into it unseen. The browser cannot switch the display, so a full-screen
    // show is a canvas of the mode's size like a windowed one.
    emscripten_set_canvas_element_size(canvasTarget, screenWidth, screenHeight);
    if (kind == WindowKind::headless)
        EM_ASM({ if (Module.canvas) Module.canvas.style.display = 'none'; });
    else
        EM_ASM({ if (Module.canvas) Module.canvas.style.display = 'block'; });

    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    // As the desktop asks: 8-bit colour without alpha, depth and stencil, no
    // multisampling (the show does its own anti-aliasing).
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_TRUE;
    attributes.antialias = EM_FALSE;
    // The frame stays in the drawing buffer after the page has shown it, so
    // a still read back after a pump still finds it.
    attributes.preserveDrawingBuffer = EM_TRUE;
    attributes.enableExtensionsByDefault = EM_TRUE;
    demoContext = emscripten_webgl_create_context(canvasTarget, &attributes);
    if (demoContext <= 0) {
        printError("mirelda: cannot create an OpenGL context: this browser has no WebGL2\n");
        leaveDemo(1);
    }
    emscripten_webgl_make_context_current(demoContext);
    loadGlEntryPoints();
    if (kind != WindowKind::headless) {
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onKeyDown);
        emscripten_set_mousedown_callback(canvasTarget, nullptr, EM_TRUE, onMouseDown);
    }
}

void enumerateDisplayModes()
{
    // A page cannot switch the display, and the show runs in it windowed, so
    // any size can be had: the modes are the sizes worth offering, the
    // browser window's own first, then the common 16:9 ones, all at 60 Hz.
    const DisplayMode pageModes[] = {{640, 360, 60}, {960, 540, 60}, {1280, 720, 60}, {1920, 1080, 60}};
    std::vector<DisplayMode> offered;
    const int pageWidth = EM_ASM_INT({ return window.innerWidth | 0; });
    const int pageHeight = EM_ASM_INT({ return window.innerHeight | 0; });
    if (pageWidth > 0 && pageHeight > 0)
        offered.push_back({pageWidth, pageHeight, 60});
    for (const DisplayMode& mode : pageModes)
        offered.push_back(mode);
    displayModes = distinctModes(offered);
    defaultModeIndex = preferredModeIndex(displayModes);
}

int pumpMessages()
{
    // WebGL only queues the frame's work for the browser's GPU process: wait
    // until it is drawn, so that the next frame's time is read when this one
    // is done (picture and sound stay together) and frames do not pile up.
    // The browser shows the frame once the thread is back with it.
    finishByReadBack();
    emscripten_sleep(0);
    handlePendingInputs();
    leaveIfInterrupted();
    return 1;
}

void pumpMessagesWithoutFrame()
{
    emscripten_sleep(0);
    handlePendingInputs();
    leaveIfInterrupted();
}

void shutDownVideo()
{
    if (demoContext > 0) {
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
        emscripten_set_mousedown_callback(canvasTarget, nullptr, EM_TRUE, nullptr);
        emscripten_webgl_destroy_context(demoContext);
    }
    demoContext = 0;
}
