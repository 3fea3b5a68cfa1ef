// main() of the test programs that need OpenGL: one headless context for all
// their tests.
#include "tests/support/gl_test_context.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    openTestContext();
    return RUN_ALL_TESTS();
}
