/*
 * Checks the show's scene timeline. sceneAt maps times before the start, inside each scene, and at
 * or past the end to the right entry of timeline. Each boundary switches exactly at a scene's
 * start time. The scenes' start times, programs, show order and endTime hold the expected values.
 */
#include "show/frame_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct SceneCase {
    double t;
    const char* scene;
};

TEST(Timeline, PicksTheSceneOfEveryBoundary)
{
    // -1.0 lies before the show and 101.0 equals endTime, so out-of-range times land on the first
    // and last scenes; 11.999 and 12.0 straddle the second scene's start.
    const SceneCase cases[] = {{-1.0, "Logo Vantrel"},  {0.0, "Logo Vantrel"},  {11.999, "Logo Vantrel"},
                               {12.0, "Festrane Graffiti"}, {35.8321, "Scale Balls"}, {92.98, "Credits"},
                               {101.0, "Credits"}};
    for (const SceneCase& c : cases)
        EXPECT_STREQ(timeline[sceneAt(c.t)].name, c.scene) << "t = " << c.t;
    // Each scene starts exactly at its start time; the double just below it
    // still shows the scene before.
    for (int scene = 1; scene < sceneCount; ++scene) {
        const double start = timeline[scene].startTime;
        EXPECT_EQ(sceneAt(start), scene);
        // The loop starts at scene 1, whose start is positive, so nextafter toward 0.0 gives the
        // largest double below that start.
        EXPECT_EQ(sceneAt(std::nextafter(start, 0.0)), scene - 1);
    }
}

// The index of the scene called `name`, or -1.
int sceneNamed(const char* name)
{
    for (int i = 0; i < sceneCount; ++i)
        if (std::string(timeline[i].name) == name)
            return i;
    return -1;
}

TEST(Timeline, StartTimesAreTheWidenedSinglePrecisionValues)
{
    struct Scene {
        const char* name;
        double start;
        int program;
    };
    const Scene scenes[] = {{"Logo Vantrel", 0.0, 1},           {"Festrane Graffiti", 12.0, 5},
                            {"Scale Balls", 35.83209991455078, 6}, {"Cube Sausage", 58.68920135498047, 7},
                            {"Greetings", 81.54630279541016, 9},   {"Credits", 92.97489929199219, 8}};
    int previous = -1;
    for (const Scene& scene : scenes) {
        const int i = sceneNamed(scene.name);
        ASSERT_GE(i, 0) << scene.name;
        EXPECT_GT(i, previous) << scene.name << " in show order";
        previous = i;
        EXPECT_NEAR(timeline[i].startTime, scene.start, 1e-14) << scene.name;
        // 35.8321 stored as a float widens to 35.83209991455078; this round trip checks that each
        // start time is such a widened float rather than the nearest double to the decimal.
        EXPECT_EQ(timeline[i].startTime, double(float(timeline[i].startTime))) << scene.name;
        EXPECT_EQ(timeline[i].program, scene.program) << scene.name;
    }
    EXPECT_EQ(timeline[0].startTime, 0.0);
    for (int i = 1; i < sceneCount; ++i)
        EXPECT_LT(timeline[i - 1].startTime, timeline[i].startTime) << i;
    EXPECT_EQ(endTime, 101.0);
}

} // namespace
