// The Windows build's full-screen show switching the display mode, under
// Wine's virtual desktop (1024 x 768), whose X window takes the size of the
// mode a program switches to: the show's mode while it runs, the desktop's
// own again once Escape has ended it.

#include "tests/support/x_display.h"
#include "tests/windows/support/wine_test.h"

namespace {

const char* const desktopTitle = "Default - Wine desktop";
const int desktopWidth = 1024, desktopHeight = 768;

struct WindowsDisplayMode : WineTest {
    static void SetUpTestSuite() { configureWineSession({.virtualDesktop = "1024x768"}); }
};

// A mode smaller than the desktop, and the default one (1280 x 720 where the
// display lists it, as Wine's virtual desktop does), which is wider.
TEST_F(WindowsDisplayMode, FullScreenShowSwitchesTheModeAndEscapePutsItBack)
{
    struct Case {
        std::vector<std::string> resolution;
        int width, height;
    };
    for (const Case& c : {Case{{"--resolution", "800x600"}, 800, 600}, Case{{}, 1280, 720}}) {
        const std::string mode = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(mode);
        std::vector<std::string> args = {"--no-dialog", "--no-sound"};
        args.insert(args.end(), c.resolution.begin(), c.resolution.end());
        // A desktop of its own: the one of the run before has gone with it.
        ASSERT_TRUE(waitForWineIdle(wineRunTimeout));
        std::string error;
        forgetWindowEvents();
        RunningWine program = startWine(windowsExecutable(), args, {}, error);
        ASSERT_GT(program.pid, 0) << error;
        // The desktop comes with the program's first window.
        const unsigned long desktop = waitForXWindow(desktopTitle, 180);
        std::string sizes;
        const bool switched = desktop && waitForXWindowSize(desktop, c.width, c.height, 180, sizes);
        EXPECT_TRUE(switched) << "the desktop's sizes: " << sizes;
        if (switched) {
            const unsigned long show = findXWindow(":: Vantrel :: GO - MAKE A DEMO ::");
            pressXKey(show ? show : desktop, "Escape");
            EXPECT_TRUE(waitForXWindowSize(desktop, desktopWidth, desktopHeight, 180, sizes))
                << "the desktop's sizes after Escape: " << sizes;
        }
        const WineRun run = finishWine(program, switched ? wineRunTimeout : 1);
        EXPECT_EQ(run.exitCode, 0) << describeRun(run);
        EXPECT_NE(run.out.find("Resolution: " + std::to_string(c.width) + " * " + std::to_string(c.height) + "\n"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.err, "");
    }
}

} // namespace
