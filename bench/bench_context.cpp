/*
 * Opens the benchmark's headless window once; a failed video start prints the error and ends the
 * process with status 1.
 */
#include "bench/bench_context.h"

#include "platform/demo_window.h"

#include <cstdio>
#include <cstdlib>
#include <string>

void openBenchContext(int width, int height)
{
    // Later calls return at once, so their width and height are ignored.
    static bool opened = false;
    if (opened)
        return;
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    std::string error;
    if (!startVideo(WindowKind::headless, error)) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        std::exit(1);
    }
    createDemoWindow({width, height, 60}, WindowKind::headless);
    std::printf("\n");
    opened = true;
}
