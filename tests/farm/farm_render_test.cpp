// The README's ways of rendering one show on many machines, run for real:
// the Slurm array job (scripts/slurm_render.sh submitting
// scripts/slurm_render.sbatch) on a one-node cluster of the test's own, and
// GNU parallel (scripts/parallel_render.sh) with two local job slots. Each
// joins three parts and the sound, rendered once, into the video one process
// makes of the same frames, pixel for pixel and sample for sample; a part
// whose process fails makes the join refuse with a line naming it and leaves
// nothing under the video's name. Then the join's own checks of parts named
// by their frames (render_parts.sh join).

#include "tests/farm/support/slurm_cluster.h"
#include "tests/support/command_run.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 30 frames at 25 frames/s across the cut from "Festrane Graffiti" to "Scale
// Balls" (at frame 897), so three parts are 880-889, 890-899 (the cut inside)
// and 900-909.
const std::vector<std::string> showOptions = {"--resolution", "64x36",    "--sfx-block", "128",
                                              "--fps",        "25",       "--frames",    "880-909",
                                              "--video-lossless"};
const std::vector<std::string> ranges = {"880-889", "890-899", "900-909"};
constexpr size_t pictureBytes = 30 * 64 * 36 * 3; // 24-bit pixels
constexpr size_t soundBytes = 30 * 1764 * 4;      // 44100 / 25 stereo 16-bit samples a frame

fs::path scratch(const std::string& name)
{
    static const fs::path folder = [] {
        const fs::path made = scratchFolder("farm");
        // munged wants the folders above its socket open to all.
        fs::permissions(made, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return made;
    }();
    return folder / name;
}

// A quick test tone in place of the synthesizer, for every process alike.
std::string standInSynthesizer()
{
    static const std::string env = writeStandInSynthesizer(scratch("tone.frag"));
    return env;
}

std::string words(const std::vector<std::string>& list)
{
    std::string text;
    for (const std::string& word : list)
        text += " " + word;
    return text;
}

// The decoded pictures ("v": 24-bit pixels) or sound ("a": 16-bit samples).
std::vector<uint8_t> decoded(const fs::path& video, const std::string& stream)
{
    const fs::path raw = video.string() + "." + stream + ".raw";
    const std::string format = stream == "v" ? "-f rawvideo -pix_fmt bgr24" : "-f s16le";
    runCommand("ffmpeg -v error -y -i " + quoted(video) + " -map 0:" + stream + " " + format + " " + quoted(raw));
    std::vector<uint8_t> bytes = fileBytes(raw);
    fs::remove(raw);
    return bytes;
}

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code missing;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, missing))
        names.insert(entry.path().filename().string());
    return names;
}

// One process's video of the frames, what the recipes must join to.
struct Reference {
    std::vector<uint8_t> picture, sound;
    double seconds = 0;
};

const Reference& reference()
{
    static const Reference made = [] {
        Reference result;
        std::vector<std::string> args = {"--headless"};
        args.insert(args.end(), showOptions.begin(), showOptions.end());
        const fs::path video = scratch("one-process.mkv");
        args.insert(args.end(), {"--video", video.string()});
        const auto start = Clock::now();
        const ProgramRun run = runMirelda(args, {standInSynthesizer()});
        result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(run.exitCode, 0) << run.err;
        result.picture = decoded(video, "v");
        result.sound = decoded(video, "a");
        EXPECT_EQ(result.picture.size(), pictureBytes);
        EXPECT_EQ(result.sound.size(), soundBytes);
        return result;
    }();
    return made;
}

// The program of a part that fails: exits 1 for frames 890-899, else the show.
fs::path failingProgram()
{
    static const fs::path program = [] {
        const fs::path file = scratch("failing-part.sh");
        std::ofstream(file) << "#!/bin/sh\n"
                               "case \" $* \" in *\" --frames 890-899 \"*) echo 'this part fails' >&2; exit 1 ;; esac\n"
                               "exec '" MIRELDA_EXECUTABLE "' \"$@\"\n";
        fs::permissions(file, fs::perms::owner_all);
        return file;
    }();
    return program;
}

SlurmCluster cluster;
bool clusterStarted = false;

struct Recipe {
    const char* name;
    bool onCluster;
    // The command that renders `out` in three parts with `program` as the show.
    std::string (*command)(const fs::path& out, const fs::path& program);
    const char* partsFolder; // beside OUT: OUT<partsFolder>
    // What stays in the parts folder after a join; nothing: the folder goes.
    std::set<std::string> leftAfterJoin;
};

// Names the case in gtest's messages.
void PrintTo(const Recipe& recipe, std::ostream* out)
{
    *out << recipe.name;
}

std::string slurmCommand(const fs::path& out, const fs::path& program)
{
    return cluster.environment + " MIRELDA=" + quoted(program) + " " + standInSynthesizer() +
           " " MIRELDA_SOURCE_DIR "/scripts/slurm_render.sh --wait 3 " + quoted(out) + words(showOptions);
}

std::string parallelCommand(const fs::path& out, const fs::path& program)
{
    return "PARALLEL='-j 2' MIRELDA=" + quoted(program) + " " + standInSynthesizer() +
           " " MIRELDA_SOURCE_DIR "/scripts/parallel_render.sh 3 " + quoted(out) + words(showOptions);
}

const Recipe recipes[] = {
    {"Slurm", true, slurmCommand, ".slurm", {"join.log", "task-0.log", "task-1.log", "task-2.log", "task-3.log"}},
    {"GnuParallel", false, parallelCommand, ".parts", {}},
};

class FarmRecipe : public testing::TestWithParam<Recipe> {
protected:
    static void TearDownTestSuite()
    {
        if (clusterStarted)
            stopSlurmCluster(cluster);
        clusterStarted = false;
    }

    void SetUp() override
    {
        if (GetParam().onCluster) {
            if (geteuid() != 0)
                GTEST_SKIP() << "the cluster's Slurm daemons run as root: run the farm tests as root (CI does)";
            const std::string missing = slurmMissingMessage();
            ASSERT_TRUE(missing.empty()) << missing;
            if (!clusterStarted) {
                std::string error;
                ASSERT_TRUE(startSlurmCluster(cluster, scratch("cluster"), error)) << error;
                clusterStarted = true;
            }
        } else {
            ASSERT_EQ(runCommand("command -v parallel").exitCode, 0)
                << "GNU parallel is not installed (scripts/setup.sh installs it)";
        }
        ASSERT_FALSE(reference().picture.empty());
    }

    // A folder of the case's own, with `out` in it.
    fs::path outIn(const std::string& what)
    {
        const fs::path folder = scratch(std::string(GetParam().name) + "-" + what);
        fs::create_directories(folder);
        return folder / "show.mkv";
    }
};

TEST_P(FarmRecipe, JoinsThePartsIntoTheOneProcessVideo)
{
    const Recipe& recipe = GetParam();
    const fs::path out = outIn("joined");
    const auto start = Clock::now();
    const CommandRun run = runCommand(recipe.command(out, MIRELDA_EXECUTABLE));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("joined 3 parts into " + out.string()), std::string::npos) << run.output;

    EXPECT_TRUE(decoded(out, "v") == reference().picture) << "frame by frame";
    EXPECT_TRUE(decoded(out, "a") == reference().sound) << "sample by sample";
    const fs::path parts = out.string() + recipe.partsFolder;
    EXPECT_EQ(namesIn(parts), recipe.leftAfterJoin) << "the parts and the sound go after the join";
    if (recipe.onCluster) {
        // Task 0 renders the soundtrack; the part tasks none of it.
        EXPECT_NE(readText(parts / "task-0.log").find("Soundtrack written"), std::string::npos);
        for (int task = 1; task <= 3; ++task)
            EXPECT_NE(readText(parts / ("task-" + std::to_string(task) + ".log")).find("Sound off (--no-sound)"),
                      std::string::npos)
                << "task " << task;
    }
    std::printf("%s: 3 parts of frames 880-909 at 64x36 joined in %.1f s; one process: %.1f s\n", recipe.name,
                seconds, reference().seconds);
}

TEST_P(FarmRecipe, AFailedPartMakesTheJoinRefuseAndNameIt)
{
    const Recipe& recipe = GetParam();
    const fs::path out = outIn("failed");
    const CommandRun run = runCommand(recipe.command(out, failingProgram()));
    EXPECT_NE(run.exitCode, 0) << run.output;
    const fs::path parts = out.string() + recipe.partsFolder;
    EXPECT_NE(run.output.find("render_parts.sh: part 2 of 3 missing: " + (parts / "part-890-899.mkv").string()),
              std::string::npos)
        << run.output;
    // Nothing under the video's name, nor half of it beside; the other parts
    // stay for a look.
    EXPECT_EQ(namesIn(out.parent_path()), std::set<std::string>{parts.filename().string()});
    EXPECT_TRUE(fs::exists(parts / "part-880-889.mkv"));
    EXPECT_TRUE(fs::exists(parts / "part-900-909.mkv"));
}

std::string recipeName(const testing::TestParamInfo<Recipe>& recipe)
{
    return recipe.param.name;
}

INSTANTIATE_TEST_SUITE_P(Farm, FarmRecipe, testing::ValuesIn(recipes), recipeName);

// The three parts, named by their frames, and the sound of the show.
const fs::path& namedParts()
{
    static const fs::path folder = [] {
        const fs::path made = scratch("named");
        fs::create_directories(made);
        for (const std::string& range : ranges) {
            const ProgramRun run = runMirelda({"--headless", "--resolution", "64x36", "--fps", "25", "--no-sound",
                                               "--video-lossless", "--frames", range, "--video",
                                               (made / ("part-" + range + ".mkv")).string()});
            EXPECT_EQ(run.exitCode, 0) << run.err;
        }
        const ProgramRun run = runMirelda(
            {"--headless", "--sfx-block", "128", "--export-audio", (made / "sound.wav").string()},
            {standInSynthesizer()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return made;
    }();
    return folder;
}

std::string joinCommand(const fs::path& out, const fs::path& sound, const std::vector<fs::path>& parts,
                        const std::string& frames = "880-909")
{
    std::string command = MIRELDA_SOURCE_DIR "/scripts/render_parts.sh join --fps 25 --video-lossless --frames ";
    for (const std::string& word : {frames, quoted(out), quoted(sound)})
        command += word + " ";
    for (const fs::path& part : parts)
        command += quoted(part) + " ";
    return command;
}

TEST(FarmJoin, PutsPartsNamedByTheirFramesInOrder)
{
    const fs::path& named = namedParts();
    const fs::path out = scratch("reordered.mkv");
    const CommandRun run = runCommand(joinCommand(
        out, named / "sound.wav", {named / "part-900-909.mkv", named / "part-880-889.mkv", named / "part-890-899.mkv"}));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(decoded(out, "v") == reference().picture) << "frame by frame";
    EXPECT_TRUE(decoded(out, "a") == reference().sound) << "sample by sample";
}

TEST(FarmJoin, RefusesWithALineNamingWhatIsMissingAndWritesNothing)
{
    const fs::path& named = namedParts();
    const fs::path sound = named / "sound.wav", first = named / "part-880-889.mkv",
                   second = named / "part-890-899.mkv", third = named / "part-900-909.mkv";
    // Stand-ins that are not what their names say: a part over frames of two
    // others, a part ffmpeg cannot read, a part of five frames of its ten.
    const fs::path overlapping = scratch("other/part-885-894.mkv"), unreadable = scratch("broken/part-890-899.mkv"),
                   shortPart = scratch("short/part-900-909.mkv");
    for (const fs::path& file : {overlapping, unreadable, shortPart})
        fs::create_directories(file.parent_path());
    fs::copy_file(second, overlapping, fs::copy_options::overwrite_existing);
    std::ofstream(unreadable) << "not a video at all\n";
    ASSERT_EQ(runMirelda({"--headless", "--resolution", "64x36", "--fps", "25", "--no-sound", "--video-lossless",
                          "--frames", "900-904", "--video", shortPart.string()})
                  .exitCode,
              0);
    const fs::path gone = scratch("gone/part-890-899.mkv");

    struct Case {
        const char* what;
        std::vector<fs::path> parts;
        fs::path sound;
        std::string frames;
        std::string line;
    };
    const Case cases[] = {
        {"a part of the middle left out", {first, third}, sound, "880-909",
         "frames 890-899 missing: no part holds them"},
        {"the last part left out", {first, second}, sound, "880-909", "frames 900-909 missing: no part holds them"},
        {"a part named that is not there", {first, gone, third}, sound, "880-909",
         "part 2 of 3 missing: " + gone.string()},
        {"frames in two parts", {first, overlapping, second, third}, sound, "880-909",
         "frames 885-889 twice: again in " + overlapping.string()},
        {"frames beyond the range", {first, second, third}, sound, "880-899",
         "frames 900-909 beyond the range 880-899 in " + third.string()},
        {"the sound not there", {first, second, third}, scratch("gone/sound.wav"), "880-909",
         "the sound missing: " + scratch("gone/sound.wav").string()},
        {"a part ffmpeg cannot read", {first, unreadable, third}, sound, "880-909", "ffmpeg could not join the parts"},
        {"a part short of frames", {first, second, shortPart}, sound, "880-909",
         "the parts hold 25 frames, not the 30 of 880-909"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = scratch("refused");
        fs::remove_all(folder);
        fs::create_directories(folder);
        const CommandRun run = runCommand(joinCommand(folder / "show.mkv", c.sound, c.parts, c.frames));
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find("render_parts.sh: " + c.line), std::string::npos) << run.output;
        EXPECT_EQ(namesIn(folder), std::set<std::string>{}) << "nothing under the video's name or beside it";
    }
}

} // namespace
