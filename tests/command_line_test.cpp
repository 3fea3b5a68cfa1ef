/*
 * Checks the command-line parser on its own: parseCommandLine fills a CommandLine from an argument
 * list, or returns false and sets an error text. The tests cover the defaults of an empty list,
 * the values each flag accepts (scene names come from the timeline in frame_pipeline.h), and
 * refusals. Each refusal must leave a single-line error that names the flag and, where a case
 * gives one, the allowed values or the reason. A flag that needs another one beside it, such as
 * --time with --screenshot, is given that context, so only the slip under test can make the parse
 * fail.
 */
#include "show/command_line.h"
#include "show/frame_pipeline.h"

#include <gtest/gtest.h>

namespace {

// Gives every call one argument type, a vector of string_view, so a test can pass a braced list of
// literals or build one from a vector of strings.
bool parse(std::vector<std::string_view> args, CommandLine& options, std::string& error)
{
    return parseCommandLine(args, options, error);
}

TEST(CommandLine, DefaultsWithoutArguments)
{
    CommandLine options;
    std::string error;
    // An empty list is accepted and leaves every member at its default.
    ASSERT_TRUE(parse({}, options, error));
    EXPECT_FALSE(options.resolutionGiven);
    EXPECT_EQ(options.fsaa, 36);
    EXPECT_EQ(options.startScene, 0);
    EXPECT_FALSE(options.windowed || options.headless || options.screenshot || options.help);
    EXPECT_FALSE(options.noSound);
    // Parsing into the same object again sets --no-sound on top of the defaults.
    ASSERT_TRUE(parse({"--no-sound"}, options, error)) << error;
    EXPECT_TRUE(options.noSound);
}

TEST(CommandLine, AcceptedValues)
{
    CommandLine options;
    std::string error;
    // Both value forms are accepted, "--fsaa=9" as well as a separate value. --windowed and
    // --headless may go together, and a lower-case scene name matches: "cube sausage" picks "Cube
    // Sausage".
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

    // --fsaa accepts the squares 1 to 36; the cases below refuse 0 and 8.
    for (int factor : {1, 4, 9, 16, 25, 36}) {
        CommandLine fsaa;
        ASSERT_TRUE(parse({"--fsaa", std::to_string(factor)}, fsaa, error));
        EXPECT_EQ(fsaa.fsaa, factor);
    }
    // Each scene can be picked by its index or by its exact timeline name, and both give that
    // index.
    for (int i = 0; i < sceneCount; ++i) {
        CommandLine byNumber, byName;
        ASSERT_TRUE(parse({"--scene", std::to_string(i)}, byNumber, error));
        ASSERT_TRUE(parse({"--scene", timeline[i].name}, byName, error));
        EXPECT_EQ(byNumber.startScene, i);
        EXPECT_EQ(byName.startScene, i);
    }

    CommandLine bar;
    // --loading-bar needs --screenshot and takes a fraction from 0 to 1.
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
        // Lossless has no quality to set: a crf beside it would be ignored.
        {{"--video", "a.mkv", "--video-lossless", "--video-crf", "10"}, "--video-crf and --video-lossless",
         "give one of them"},
    };
    // Each case must fail, and its error must contain both the flag text and the allowed text, on
    // one line.
    for (const Case& c : cases) {
        CommandLine options;
        std::string error;
        std::string shown;
        // The arguments joined with spaces, printed only when an expectation fails.
        for (std::string_view arg : c.args)
            shown += std::string(arg) + " ";
        EXPECT_FALSE(parse(c.args, options, error)) << shown;
        EXPECT_NE(error.find(c.flag), std::string::npos) << shown << "-> " << error;
        EXPECT_NE(error.find(c.allowed), std::string::npos) << shown << "-> " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
}

// Every value flag against the slips a hand or a script makes: no value, an
// empty one, the next flag where the value belongs, the flag twice, and for
// numbers negative, huge, non-numeric and NaN values. Each stops with one
// line naming the flag.
TEST(CommandLine, EveryValueFlagRefusesMissingEmptyRepeatedAndMalformedValues)
{
    struct Flag {
        std::string name;
        std::vector<std::string> context; // what makes a good value acceptable
        std::string good;
        std::vector<std::string> bad; // besides the missing, empty and repeated ones
    };
    const std::string pastLastScene = std::to_string(sceneCount);
    // Like --fps, --frames needs --record before its good value "1-2" is accepted.
    const Flag flags[] = {
        {"--resolution", {}, "64x36", {"-1280x720", "1280x-720", "99999999999x720", "16385x720", "widexhigh", "nanxnan", "1280"}},
        {"--scene", {}, "0", {"-1", pastLastScene, "99999999999", "nan", "first"}},
        {"--fsaa", {}, "4", {"-36", "99999999999", "many", "nan", "4.0"}},
        {"--time", {"--screenshot", "a.bmp"}, "5", {"-1", "1e308", "101.0001", "soon", "nan", "inf", "1e-400"}},
        {"--screenshot", {}, "a.bmp", {}},
        {"--loading-bar", {"--screenshot", "a.bmp"}, "0.5", {"-0.5", "1e308", "half", "nan"}},
        {"--sfx-block", {}, "128", {"-512", "99999999999", "big", "nan"}},
        {"--export-audio", {}, "a.wav", {}},
        {"--record", {}, "dir", {}},
        {"--fps", {"--record", "dir"}, "30", {"-60", "99999999999", "fast", "nan"}},
        {"--frames", {"--record", "dir"}, "1-2", {"-5-10", "1-99999999999", "some", "nan-nan", "1-7000"}},
        {"--shader-dir", {}, "shaders", {}},
        {"--video", {}, "a.mp4", {"a.avi", ".mp4"}},
        {"--video-crf", {"--video", "a.mp4"}, "18", {"-1", "99999999999", "good", "nan", "52"}},
    };
    for (const Flag& flag : flags) {
        // Puts the flag's context in front of the given tail, so a slip differs from the good call
        // only in the flag and its value.
        auto with = [&](std::vector<std::string> tail) {
            std::vector<std::string> args = flag.context;
            args.insert(args.end(), tail.begin(), tail.end());
            return args;
        };
        struct Slip {
            std::vector<std::string> args;
            const char* says;
        };
        // Six slips every value flag must refuse: no value at the end, another flag where the
        // value belongs, an empty value in both forms, and the flag repeated in both forms.
        std::vector<Slip> slips = {
            {with({flag.name}), "missing value"},
            {with({flag.name, "--headless"}), "missing value before --headless"},
            {with({flag.name + "="}), "\"\" is not allowed"},
            {with({flag.name, ""}), "\"\" is not allowed"},
            {with({flag.name, flag.good, flag.name, flag.good}), "given twice"},
            {with({flag.name + "=" + flag.good, flag.name, flag.good}), "given twice"},
        };
        // A bad value carries an empty expected text, and find("") returns 0. So for these only
        // the flag prefix and the one-line rule are checked.
        for (const std::string& value : flag.bad)
            slips.push_back({with({flag.name, value}), ""});

        CommandLine good;
        std::string error;
        std::vector<std::string> goodArgs = with({flag.name, flag.good});
        // The good call must pass first, so a refused slip is known to fail because of the slip
        // and not because of missing context.
        EXPECT_TRUE(parse({goodArgs.begin(), goodArgs.end()}, good, error)) << flag.name << ": " << error;
        for (const Slip& slip : slips) {
            std::string shown;
            for (const std::string& arg : slip.args)
                shown += "\"" + arg + "\" ";
            CommandLine options;
            error.clear();
            EXPECT_FALSE(parse({slip.args.begin(), slip.args.end()}, options, error)) << shown;
            // rfind with start 0 can only match at position 0, so the error must begin with the
            // flag name and a colon.
            EXPECT_EQ(error.rfind(flag.name + ":", 0), 0u) << shown << "-> " << error;
            EXPECT_NE(error.find(slip.says), std::string::npos) << shown << "-> " << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
        }
    }
}

} // namespace
