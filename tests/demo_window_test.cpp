/*
 * Builds SDL events by hand and feeds them to handleDemoEvent, checking the global flags
 * showDebugInfo and paused and the time readDemoClock returns. Each test sets those globals first,
 * because they keep their values from one test to the next. The clock tests call startPlayback
 * without an audio device, so time follows the wall clock.
 */
#include "audio/demo_clock.h"
#include "audio/playback.h"
#include "platform/demo_window.h"
#include "platform/linux/sdl_events.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

SDL_Event keyDown(SDL_Keycode key, Uint16 mod = KMOD_NONE, Uint8 repeat = 0)
{
    // Zero-initialising leaves every field not set below at zero, so mod and repeat are the only
    // modifiers the handler sees.
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    event.key.repeat = repeat;
    return event;
}

SDL_Event mouseDown(Uint8 button)
{
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = button;
    return event;
}

TEST(DemoWindowKeys, EnterTogglesTheDebugViewAndRepeatsCount)
{
    showDebugInfo = 0;
    handleDemoEvent(keyDown(SDLK_RETURN));
    EXPECT_EQ(showDebugInfo, 1);
    handleDemoEvent(keyDown(SDLK_RETURN, KMOD_NONE, 1)); // held key: a new press
    // A repeat of 1 still toggles, so the view goes from 1 back to 0.
    EXPECT_EQ(showDebugInfo, 0);
    handleDemoEvent(keyDown(SDLK_KP_ENTER));
    EXPECT_EQ(showDebugInfo, 1);
    showDebugInfo = 0;
}

TEST(DemoWindowKeys, KeysWithAltAndOtherKeysReachNoHandler)
{
    showDebugInfo = 0;
    paused = 0;
    for (SDL_Event event : {keyDown(SDLK_RETURN, KMOD_LALT), keyDown(SDLK_SPACE, KMOD_RALT),
                            keyDown(SDLK_ESCAPE, KMOD_LALT), keyDown(SDLK_F10), keyDown(SDLK_a), mouseDown(SDL_BUTTON_LEFT)})
        handleDemoEvent(event);
    EXPECT_EQ(showDebugInfo, 0);
    EXPECT_EQ(paused, 0);
}

TEST(DemoWindowKeys, SpacePausesAndResumesTheClock)
{
    paused = 0;
    startPlayback(40.0, 101.0); // no audio device here: the wall clock plays
    handleDemoEvent(keyDown(SDLK_SPACE));
    EXPECT_EQ(paused, 1);
    const double held = readDemoClock();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Exact equality holds only if the paused clock returns the stored time rather than
    // recomputing it.
    EXPECT_EQ(readDemoClock(), held) << "a paused show draws the same time again";

    handleDemoEvent(keyDown(SDLK_SPACE));
    EXPECT_EQ(paused, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const double resumed = readDemoClock();
    // After 30 ms of play at least 0.02 s must have passed; the 1.0 s bound fails if the paused 30
    // ms were counted too.
    EXPECT_GT(resumed, held + 0.02);
    EXPECT_LT(resumed, held + 1.0) << "the pause must not count as played time";
}

TEST(DemoWindowKeys, PauseBeforeTheStartHoldsTheStartTime)
{
    paused = 0;
    handleDemoEvent(keyDown(SDLK_SPACE));
    startPlayback(12.0, 101.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Paused before the start, the clock stays at the start time of 12.0 even after 20 ms.
    EXPECT_EQ(readDemoClock(), 12.0);
    handleDemoEvent(keyDown(SDLK_SPACE));
    EXPECT_GE(readDemoClock(), 12.0);
    EXPECT_LT(readDemoClock(), 13.0);
}

TEST(DemoWindowKeysDeathTest, EscapeAndTheRightButtonLeaveWithExitCodeZero)
{
    // The threadsafe style runs each death check in a fresh copy of the test binary, so the
    // handler's exit ends only that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(handleDemoEvent(keyDown(SDLK_ESCAPE)), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(handleDemoEvent(keyDown(SDLK_ESCAPE, KMOD_NONE, 1)), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(handleDemoEvent(mouseDown(SDL_BUTTON_RIGHT)), testing::ExitedWithCode(0), "");
}

} // namespace
