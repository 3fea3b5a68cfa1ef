// Audio export from the command line: flags, console, and the files as sox
// reads them.

#include "show/command_line.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Puts each named file in the scratch folder "audio". All tests here share that folder, so each
// test uses its own file names.
fs::path scratch(const std::string& name)
{
    return scratchFolder("audio") / name;
}

// The real synthesizer takes minutes for the whole song on llvmpipe; these
// tests are about the export around it, so the renderer runs a test tone in
// its place (MIRELDA_SYNTH_FILE), with the same uniforms and output encoding.
std::string standInSynthesizer()
{
    // The static initializer runs once per test process: the first call writes the shader, and
    // later calls reuse its path.
    static const fs::path file = [] {
        fs::path path = scratch("tone.frag");
        // The fragment shader takes each pixel's sample time from iBlockOffset plus the pixel's
        // index in the block (x + y × iTexSize), divided by iSampleRate. It is silent past a fixed
        // time, and it packs each channel into two 8-bit colour channels, low byte first, after
        // mapping the channel from [-1, 1] to 0..65535.
        std::ofstream(path) << "#version 130\n"
                               "uniform float iSampleRate, iBlockOffset, iTexSize, iSequenceWidth;\n"
                               "uniform sampler2D iSequence;\n"
                               "void main() {\n"
                               "    float t = (iBlockOffset + gl_FragCoord.x + gl_FragCoord.y * iTexSize) / iSampleRate;\n"
                               "    vec2 s = t > 102.4749 ? vec2(0.) : .3 * vec2(sin(2765. * t), cos(2765. * t));\n"
                               "    vec2 v = floor((.5 + .5 * s) * 65535.);\n"
                               "    gl_FragColor = vec4(mod(v.x, 256.), floor(v.x / 256.), mod(v.y, 256.), floor(v.y / 256.)) / 255.;\n"
                               "}\n";
        return path;
    }();
    // The path is returned as an environment assignment, the form that both runMirelda and the
    // shell command in IntoAPipeThatSoxReads take.
    return "MIRELDA_SYNTH_FILE=" + file.string();
}

ProgramRun runWithStandIn(const std::vector<std::string>& args)
{
    return runMirelda(args, {standInSynthesizer()});
}

ProgramRun exportAudio(const fs::path& file, std::vector<std::string> extra = {})
{
    // The counts the tests expect hold for these flags: --sfx-block 128 gives 272 blocks of 128 ×
    // 128 = 16384 frames, which is 4456448 frames in all.
    std::vector<std::string> args = {"--headless", "--resolution", "64x36", "--sfx-block", "128",
                                     "--export-audio", file.string()};
    // Extra flags go after the export flag, so a test can add --mute.
    args.insert(args.end(), extra.begin(), extra.end());
    return runWithStandIn(args);
}

std::vector<char> bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AudioExportFlags, ParsedAndRefused)
{
    CommandLine options;
    std::string error;
    ASSERT_TRUE(parseCommandLine({"--export-audio", "a.wav", "--sfx-block", "1024", "--mute"}, options, error)) << error;
    EXPECT_TRUE(options.exportAudio);
    EXPECT_EQ(options.exportAudioFile, "a.wav");
    EXPECT_EQ(options.sfxBlock, 1024);
    EXPECT_TRUE(options.mute);
    CommandLine defaults;
    EXPECT_EQ(defaults.sfxBlock, 512);
    EXPECT_FALSE(defaults.mute);

    // A refused call only needs its error to contain the message. The first --sfx-block case gives
    // the whole text; the second checks only the tail that lists the allowed sizes.
    struct {
        std::vector<std::string_view> args;
        const char* message;
    } bad[] = {
        {{"--sfx-block", "100"}, "--sfx-block: \"100\" is not allowed; expected 128, 256, 512 or 1024"},
        {{"--sfx-block", "2048"}, "expected 128, 256, 512 or 1024"},
        {{"--sfx-block"}, "--sfx-block: missing value"},
        {{"--export-audio"}, "--export-audio: missing value"},
        {{"--export-audio", "a.raw", "--screenshot", "a.bmp"}, "give one of them"},
    };
    for (const auto& c : bad) {
        CommandLine parsed;
        std::string message;
        EXPECT_FALSE(parseCommandLine(c.args, parsed, message)) << c.message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST(AudioExport, RawAndWavFilesReadBackBySox)
{
    fs::path raw = scratch("song.raw"), wav = scratch("song.wav"), converted = scratch("from-raw.wav");
    ProgramRun rawRun = exportAudio(raw);
    ASSERT_EQ(rawRun.exitCode, 0) << rawRun.out << rawRun.err;
    ProgramRun wavRun = exportAudio(wav);
    ASSERT_EQ(wavRun.exitCode, 0) << wavRun.out << wavRun.err;

    // The raw file is the sample buffer alone: 4 bytes a frame.
    EXPECT_EQ(fs::file_size(raw), 4u * 4456448u);
    // sox is told the raw layout outright (44100 Hz, signed 16-bit, two channels, little-endian),
    // so its WAV copy can pass the same soxi checks as the exported WAV.
    shellOutput("sox -t raw -r 44100 -e signed-integer -b 16 -c 2 -L " + raw.string() + " " + converted.string());
    for (const fs::path& file : {wav, converted}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(shellOutput("soxi -r " + file.string()), "44100\n");
        EXPECT_EQ(shellOutput("soxi -c " + file.string()), "2\n");
        EXPECT_EQ(shellOutput("soxi -s " + file.string()), "4456448\n");
        EXPECT_EQ(shellOutput("soxi -e " + file.string()), "Signed Integer PCM\n");
    }
    // The WAV file is a 44-byte header in front of the same samples.
    std::vector<char> rawBytes = bytes(raw), wavBytes = bytes(wav);
    // The bytes after the 44-byte WAV header must match the raw export one for one.
    ASSERT_EQ(wavBytes.size(), rawBytes.size() + 44);
    EXPECT_TRUE(std::equal(rawBytes.begin(), rawBytes.end(), wavBytes.begin() + 44));
    // This fails only when every byte is zero, which is what --mute produces.
    EXPECT_NE(std::count(rawBytes.begin(), rawBytes.end(), 0), std::ptrdiff_t(rawBytes.size())) << "not silent";

    // The console shows the renderer's messages, one line per block.
    const std::string& out = wavRun.out;
    // The three markers must come in this order: setup, program, then the first block with
    // progress 0.
    size_t setup = out.find("sequence texture width is: 64\n---> SFX shader:\n");
    size_t program = out.find("---> SFX program:\n");
    size_t created = out.find("++++ SFX shader created.\nRendering SFX block 0/272 -> 0.000000e+00\n");
    EXPECT_NE(setup, std::string::npos) << out;
    EXPECT_LT(setup, program);
    EXPECT_LT(program, created);
    EXPECT_NE(created, std::string::npos) << out;
    // In every expectation here the number printed after a block equals block ÷ count ÷ 2: 271 /
    // 272 / 2 ≈ 0.4981618 here, and 3 / 5 / 2 = 0.3 further down.
    EXPECT_NE(out.find("Rendering SFX block 271/272 -> 4.981618e-01\n"), std::string::npos);
    size_t lines = 0;
    // Each new search starts one past the last match, so each block line is counted once.
    for (size_t at = out.find("Rendering SFX block "); at != std::string::npos;
         at = out.find("Rendering SFX block ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 272u);
}

TEST(AudioExport, MuteWritesSilenceAndBigBlocksAreLonger)
{
    fs::path file = scratch("mute.raw");
    ProgramRun run = exportAudio(file, {"--mute"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<char> data = bytes(file);
    EXPECT_EQ(data.size(), 4u * 4456448u);
    // Under --mute every byte is zero, yet the file keeps its full length.
    EXPECT_EQ(std::count(data.begin(), data.end(), 0), std::ptrdiff_t(data.size()));
    EXPECT_NE(run.out.find("Rendering SFX block 271/272 -> "), std::string::npos) << "every block still renders";

    // At S = 1024 the song needs five blocks: 5242880 frames.
    fs::path big = scratch("big.wav");
    // With 1024 the file holds 5 × 1024 × 1024 = 5242880 frames. The file is made of whole blocks,
    // so the larger block size gives a longer file than 4456448.
    run = runWithStandIn({"--headless", "--resolution", "64x36", "--sfx-block", "1024", "--mute", "--export-audio",
                          big.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(shellOutput("soxi -s " + big.string()), "5242880\n");
    EXPECT_NE(run.out.find("Rendering SFX block 3/5 -> 3.000000e-01\n"), std::string::npos) << run.out;
}

TEST(AudioExport, IntoAPipeThatSoxReads)
{
    // Standard output holds the samples alone (the console lines go to
    // standard error): sox reads every one of them, as the file export holds
    // them.
    const fs::path direct = scratch("direct.raw"), piped = scratch("piped.raw"), log = scratch("piped.log"),
                   status = scratch("piped.status");
    ASSERT_EQ(exportAudio(direct).exitCode, 0);
    // The run's own runtime folder, as runMirelda gives it.
    const fs::path runtime = scratchFolder("runtime");
    // Owner-only permissions, as the XDG base directory rules ask of XDG_RUNTIME_DIR.
    fs::permissions(runtime, fs::perms::owner_all);
    // Inside the braces $? belongs to the program, not to sox or head, so the status file gets the
    // program's own exit code. Its console lines go to the log file.
    const std::string run = "XDG_RUNTIME_DIR=" + runtime.string() + " " + standInSynthesizer() + " " MIRELDA_EXECUTABLE
                            " --headless --resolution 64x36 --sfx-block 128 --export-audio /dev/stdout 2>" +
                            log.string() + "; echo $? >" + status.string();
    // sox reads the samples from standard input ("-") and writes them out raw again, so the piped
    // file can be compared byte for byte with the file export.
    shellOutput("{ " + run + "; } | sox -t raw -r 44100 -e signed-integer -b 16 -c 2 -L - -t raw " + piped.string());
    EXPECT_EQ(shellOutput("cat " + status.string()), "0\n") << shellOutput("cat " + log.string());
    EXPECT_EQ(fs::file_size(piped), 4u * 4456448u);
    EXPECT_TRUE(bytes(piped) == bytes(direct));
    const std::vector<char> messages = bytes(log);
    const std::string text(messages.begin(), messages.end());
    EXPECT_NE(text.find("Rendering SFX block 271/272"), std::string::npos) << text;
    EXPECT_NE(text.find("++++ Soundtrack written to \"/dev/stdout\": 4456448 frames"), std::string::npos) << text;

    // A reader that leaves early: one line and exit code 1, not a silent end.
    shellOutput("{ " + run + "; } | head -c 1000 >/dev/null");
    EXPECT_EQ(shellOutput("cat " + status.string()), "1\n");
    EXPECT_NE(shellOutput("cat " + log.string())
                  .find("\nmirelda: --export-audio: cannot write \"/dev/stdout\": Broken pipe\n"),
              std::string::npos)
        << shellOutput("cat " + log.string());
}

TEST(AudioExport, ErrorsAreClear)
{
    // The folder does not exist, so opening the output fails before any block is rendered.
    ProgramRun run = exportAudio(scratch("no-such-dir") / "song.wav");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("--export-audio: cannot open"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no-such-dir/song.wav"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("Rendering SFX block"), std::string::npos) << "nothing is rendered for nothing";

    // A refused --sfx-block ends the run at parsing with code 2, and no file is created.
    run = runWithStandIn({"--headless", "--sfx-block", "300", "--export-audio", scratch("x.raw").string()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--sfx-block: \"300\" is not allowed"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(scratch("x.raw")));

    // A stand-in synthesizer that cannot be read stops the render.
    run = runMirelda({"--headless", "--sfx-block", "128", "--export-audio", scratch("y.raw").string()},
                     {"MIRELDA_SYNTH_FILE=" + scratch("no-such.frag").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("MIRELDA_SYNTH_FILE: cannot read"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Rendering SFX block"), std::string::npos);
}

TEST(AudioExport, StillFramesSkipTheSoundtrack)
{
    // A screenshot run renders no soundtrack, so no SFX line appears.
    ProgramRun run = runMirelda(
        {"--headless", "--resolution", "64x36", "--time", "1", "--screenshot", scratch("still.bmp").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("SFX"), std::string::npos) << run.out;
}

} // namespace
