/*
 * Starts the headless video backend, or prints the error to stderr and ends the whole test program
 * with status 1. It then opens the window at testScreenWidth by testScreenHeight.
 */
#include "tests/support/gl_test_context.h"

#include "platform/demo_window.h"

#include <cstdio>
#include <cstdlib>
#include <string>

void openTestContext()
{
    std::string error;
    if (!startVideo(WindowKind::headless, error)) {
        std::fprintf(stderr, "test context: %s\n", error.c_str());
        std::exit(1);
    }
    createDemoWindow({testScreenWidth, testScreenHeight, 60}, WindowKind::headless);
    std::printf("\n");
}
