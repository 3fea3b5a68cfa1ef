// A bare OpenGL context opened as the show opens it (headless, double
// buffered, depth and stencil), with one cleared frame shown: what the driver
// alone holds in memory at a given size, for bench/memory.sh.
//
//   build/bench/mirelda_bare_context [WIDTHxHEIGHT]   (default 1280x720)

#include "platform/demo_window.h"
#include "platform/gl.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    int width = 1280, height = 720;
    if (argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "usage: mirelda_bare_context [WIDTHxHEIGHT]\n");
        return 2;
    }
    std::string error;
    if (!startVideo(WindowKind::headless, error)) {
        std::fprintf(stderr, "mirelda_bare_context: %s\n", error.c_str());
        return 1;
    }
    createDemoWindow({width, height, 60}, WindowKind::headless);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glFinish();
    pumpMessages();
    leaveDemo(0);
}
