#include "host/frame_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct SceneCase {
    double t;
    int scene;
};

TEST(Timeline, PicksTheSceneOfEveryBoundary)
{
    const SceneCase cases[] = {{-1.0, 0}, {0.0, 0}, {11.999, 0}, {12.0, 1}, {35.8321, 2}, {92.98, 5}, {101.0, 5}};
    for (const SceneCase& c : cases)
        EXPECT_EQ(sceneAt(c.t), c.scene) << "t = " << c.t;
    // Each scene starts exactly at its start time; the double just below it
    // still shows the scene before.
    for (int scene = 1; scene < sceneCount; ++scene) {
        const double start = timeline[scene].startTime;
        EXPECT_EQ(sceneAt(start), scene);
        EXPECT_EQ(sceneAt(std::nextafter(start, 0.0)), scene - 1);
    }
}

TEST(Timeline, StartTimesAreTheWidenedSinglePrecisionValues)
{
    const double expected[sceneCount] = {0.0, 12.0, 35.83209991455078, 58.68920135498047, 81.54630279541016,
                                         92.97489929199219};
    const char* names[sceneCount] = {"Logo Vantrel", "Festrane Graffiti", "Scale Balls",
                                     "Cube Sausage", "Greetings",         "Credits"};
    const int programs[sceneCount] = {1, 5, 6, 7, 9, 8};
    for (int i = 0; i < sceneCount; ++i) {
        EXPECT_NEAR(timeline[i].startTime, expected[i], 1e-14) << i;
        EXPECT_EQ(timeline[i].startTime, double(float(timeline[i].startTime))) << i;
        EXPECT_STREQ(timeline[i].name, names[i]);
        EXPECT_EQ(timeline[i].program, programs[i]);
    }
    EXPECT_EQ(endTime, 101.0);
}

} // namespace
