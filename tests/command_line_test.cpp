#include "show/command_line.h"
#include "show/frame_pipeline.h"

#include <gtest/gtest.h>

namespace {

bool parse(std::vector<std::string_view> args, CommandLine& options, std::string& error)
{
    return parseCommandLine(args, options, error);
}

TEST(CommandLine, DefaultsWithoutArguments)
{
    CommandLine options;
    std::string error;
    ASSERT_TRUE(parse({}, options, error));
    EXPECT_FALSE(options.resolutionGiven);
    EXPECT_EQ(options.fsaa, 36);
    EXPECT_EQ(options.startScene, 0);
    EXPECT_FALSE(options.windowed || options.headless || options.screenshot || options.help);
    EXPECT_FALSE(options.noSound);
    ASSERT_TRUE(parse({"--no-sound"}, options, error)) << error;
    EXPECT_TRUE(options.noSound);
}

TEST(CommandLine, AcceptedValues)
{
    CommandLine options;
    std::string error;
    ASSERT_TRUE(parse({"--resolution", "1366x768", "--windowed", "--headless", "--scene", "cube sausage",
                       "--fsaa=9", "--time", "92.98", "--screenshot", "out.bmp", "--debug-view"},
                      options, error))
        << error;
    EXPECT_TRUE(options.resolutionGiven);
    EXPECT_EQ(options.width, 1366);
    EXPECT_EQ(options.height, 768);
    EXPECT_TRUE(options.windowed && options.headless);
    EXPECT_STREQ(timeline[options.startScene].name, "Cube Sausage");
    EXPECT_EQ(options.fsaa, 9);
    EXPECT_TRUE(options.timeGiven);
    EXPECT_DOUBLE_EQ(options.time, 92.98);
    EXPECT_EQ(options.screenshotFile, "out.bmp");
    EXPECT_TRUE(options.debugView);
    EXPECT_FALSE(CommandLine{}.debugView);

    for (int factor : {1, 4, 9, 16, 25, 36}) {
        CommandLine fsaa;
        ASSERT_TRUE(parse({"--fsaa", std::to_string(factor)}, fsaa, error));
        EXPECT_EQ(fsaa.fsaa, factor);
    }
    for (int i = 0; i < sceneCount; ++i) {
        CommandLine byNumber, byName;
        ASSERT_TRUE(parse({"--scene", std::to_string(i)}, byNumber, error));
        ASSERT_TRUE(parse({"--scene", timeline[i].name}, byName, error));
        EXPECT_EQ(byNumber.startScene, i);
        EXPECT_EQ(byName.startScene, i);
    }

    CommandLine bar;
    ASSERT_TRUE(parse({"--loading-bar", "0.75", "--screenshot", "bar.bmp"}, bar, error)) << error;
    EXPECT_TRUE(bar.loadingBarStill);
    EXPECT_FLOAT_EQ(bar.loadingBarProgress, 0.75f);
    EXPECT_FALSE(CommandLine{}.loadingBarStill);
}

TEST(CommandLine, BadValuesNameTheFlagAndWhatIsAllowed)
{
    struct Case {
        std::vector<std::string_view> args;
        const char* flag;
        const char* allowed;
    };
    // The scenes are numbered from 0 in timeline order.
    const std::string pastLastScene = std::to_string(sceneCount);
    const std::string lastScene = "0 to " + std::to_string(sceneCount - 1) + " or a scene name";
    const Case cases[] = {
        {{"--resolution", "1280"}, "--resolution", "WIDTHxHEIGHT"},
        {{"--resolution", "0x720"}, "--resolution", "WIDTHxHEIGHT"},
        {{"--resolution", "1280x-1"}, "--resolution", "WIDTHxHEIGHT"},
        {{"--resolution", "axb"}, "--resolution", "WIDTHxHEIGHT"},
        {{"--resolution"}, "--resolution", "missing value"},
        {{"--scene", pastLastScene}, "--scene", lastScene.c_str()},
        {{"--scene", "-1"}, "--scene", lastScene.c_str()},
        {{"--scene", "Intro"}, "--scene", "\"Credits\""},
        {{"--fsaa", "0"}, "--fsaa", "1, 4, 9, 16, 25 or 36"},
        {{"--fsaa", "8"}, "--fsaa", "1, 4, 9, 16, 25 or 36"},
        {{"--fsaa", "4x"}, "--fsaa", "1, 4, 9, 16, 25 or 36"},
        {{"--time", "101.5", "--screenshot", "a.bmp"}, "--time", "0 to 101"},
        {{"--time", "-0.1", "--screenshot", "a.bmp"}, "--time", "0 to 101"},
        {{"--time", "nan", "--screenshot", "a.bmp"}, "--time", "0 to 101"},
        {{"--time", "5"}, "--time", "--screenshot"},
        {{"--screenshot="}, "--screenshot", "file"},
        {{"--fullscreen"}, "--fullscreen", "--help"},
        {{"--no-sound", "--export-audio", "song.wav"}, "--no-sound", "--export-audio renders the soundtrack"},
        {{"--loading-bar", "1.5", "--screenshot", "a.bmp"}, "--loading-bar", "0 to 1"},
        {{"--loading-bar", "-0.1", "--screenshot", "a.bmp"}, "--loading-bar", "0 to 1"},
        {{"--loading-bar", "0.5"}, "--loading-bar", "--screenshot"},
        {{"--loading-bar", "0.5", "--time", "3", "--screenshot", "a.bmp"}, "--loading-bar", "without --time"},
    };
    for (const Case& c : cases) {
        CommandLine options;
        std::string error;
        std::string shown;
        for (std::string_view arg : c.args)
            shown += std::string(arg) + " ";
        EXPECT_FALSE(parse(c.args, options, error)) << shown;
        EXPECT_NE(error.find(c.flag), std::string::npos) << shown << "-> " << error;
        EXPECT_NE(error.find(c.allowed), std::string::npos) << shown << "-> " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
}

} // namespace
