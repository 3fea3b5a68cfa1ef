/*
 * Turns the program's arguments into a CommandLine and builds the help and version texts.
 * parseCommandLine walks the arguments once. A name from the switch table sets its bool member
 * through a member pointer. A name from the value table takes its value from "=value" or the next
 * argument and hands it to that row's parse function, which checks the value and fills the
 * options. After the loop, checks across flags reject combinations: two outputs at once, flags
 * that only serve an output that was not asked for, and frame ranges past the show's length; each
 * error quotes the row's allowed text.
 */
#include "show/command_line.h"

#include "show/frame_pipeline.h"
#include "show/recording.h"
#include "show/video_output.h"

#include "generated/version.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

namespace {

// The scene names in brackets, broken into lines of at most `width`
// characters that start with `indent` (one line when `width` is 0).
std::string sceneNameList(size_t width, const std::string& indent)
{
    // text collects the finished lines, and line the one being built, which starts with the
    // opening bracket.
    std::string text, line = "(";
    for (int i = 0; i < sceneCount; ++i) {
        // Every name is quoted; all but the last get a comma, and the last closes the bracket
        // instead.
        const std::string item = std::string("\"") + timeline[i].name + "\"" + (i + 1 < sceneCount ? "," : ")");
        // The width counts the line's own text, not the indent set before it; at width 56, a
        // 50-character line and an 8-character item give 50 + 1 + 8 = 59, so the item starts a new
        // line.
        if (width > 0 && line.size() + 1 + item.size() > width) {
            text += line + "\n" + indent;
            line = item;
        } else {
            // No space follows the opening bracket; one space goes before each later item.
            line += (line == "(" ? "" : " ") + item;
        }
    }
    return text + line;
}

// The highest scene number for the help and error texts; a sceneCount of 12 gives "11".
const std::string lastScene = std::to_string(sceneCount - 1);

std::string usage()
{
    // 24 spaces is the column where the option descriptions start ("  --resolution WxH" plus six
    // spaces), so the wrapped scene names line up under the --scene text.
    const std::string indent(24, ' ');
    // The scene list wraps at 56 characters, which with its 24-space indent keeps each line within
    // 80.
    return "Usage: mirelda [options]\n"
           "\n"
           "Plays the show on the whole screen in the display mode chosen.\n"
           "\n"
           "On a display the settings dialog comes first: pick the display mode, Mute,\n"
           "FSAA, the SFX buffer, the start scene and Record, then press \"Offend!\" (or\n"
           "Enter) to start the show; closing the dialog ends the program. Every flag\n"
           "that names a setting presets its control in the dialog. --headless,\n"
           "--screenshot and --export-audio never show the dialog.\n"
           "\n"
           "Options:\n"
           "  --resolution WxH      display mode, e.g. 1280x720 (default: 1280x720 where the\n"
           "                        display offers it, else its first mode)\n"
           "  --no-dialog           start at once with the flags and the defaults, without\n"
           "                        the settings dialog\n"
           "  --windowed            play in a plain window instead of full screen\n"
           "  --headless            render without any display (off-screen); the loading\n"
           "                        bar is not drawn, since nobody can see it\n"
           "  --scene N             start at scene N: 0 to " + lastScene + " or the scene's name\n" + indent +
           sceneNameList(56, indent) +
           "\n"
           "  --fsaa N              anti-aliasing factor: 1, 4, 9, 16, 25 or 36 (default 36)\n"
           "  --time T              show time in seconds (0 to 101) of the still frame\n"
           "  --screenshot FILE     render the one frame of --time (default: the start of\n"
           "                        --scene) as a 24-bit BMP file and exit\n"
           "  --loading-bar P       with --screenshot: write the loading bar at progress P\n"
           "                        (0 to 1; loading ends at 0.75) instead of a show frame\n"
           "  --mute                render the soundtrack silent\n"
           "  --no-sound            neither render nor play the soundtrack: the show starts\n"
           "                        at once and runs on the system clock (for developing)\n"
           "  --sfx-block S         soundtrack render block side: 128, 256, 512 or 1024\n"
           "                        (default 512)\n"
           "  --export-audio FILE   render the soundtrack and write it to FILE, then exit:\n"
           "                        44100 Hz stereo signed 16-bit little-endian samples,\n"
           "                        raw, or with a WAV header when FILE ends in .wav\n"
           "  --record DIR          render the show offline into the directory DIR: every\n"
           "                        frame as frame000001.bmp, ... and the soundtrack as\n"
           "                        sfx.raw (44100 Hz stereo 16-bit raw); nothing plays\n"
           "  --fps N               frames per second of a recording: 60, 30 or 25\n"
           "                        (default 60: 6061 frames; 30: 3031; 25: 2526)\n"
           "  --frames FIRST-LAST   record only these frame numbers (from 1; FIRST- for\n"
           "                        the rest of the show); sfx.raw only when FIRST is 1\n"
           "  --video FILE          render the show offline into one video file with sound\n"
           "                        through ffmpeg: FILE.mp4 or FILE.mkv (H.264 + AAC) or\n"
           "                        FILE.webm (VP9 + Opus); with --fps, --frames, --mute\n"
           "  --video-crf N         video quality, lower is better: 0 to 51 (H.264) or 0 to\n"
           "                        63 (VP9), default 18\n"
           "  --video-lossless      FFV1 video with the exact pixels and PCM sound (.mkv only)\n"
           "  --debug-view          start with the debug view shown (as after one Enter)\n"
           "  --shader-dir DIR      read the shader rows from DIR (a copy of shaders/)\n"
           "                        instead of the built-in text; while the show runs, a\n"
           "                        changed row file is compiled and linked again (for\n"
           "                        making scenes)\n"
           "  --version             print the version and exit\n"
           "  --help                print this text and exit\n"
           "\n"
           "Keys: Enter shows the debug view, Space pauses, Escape or the right mouse\n"
           "button leaves.\n";
}

} // namespace

// The static string keeps the text alive for the whole run, so the pointer handed out stays valid;
// the lambda runs once, when usageText is initialised.
const char* const usageText = [] {
    static const std::string text = usage();
    return text.c_str();
}();

// "mirelda " and the version, then the revision in parentheses only when it is not empty, then a
// newline.
std::string versionText()
{
    const std::string revision = mireldaRevision;
    return std::string("mirelda ") + mireldaVersion + (revision.empty() ? "" : " (" + revision + ")") + "\n";
}

namespace {

// from_chars takes no leading '+' or space, and the whole text must be used: "12x" and " 12" fail,
// and a number too large for int fails with an error code instead of wrapping.
bool parseInt(std::string_view text, int& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// As parseInt, but from_chars also reads "inf" and "nan", which the isfinite test turns away.
bool parseDouble(std::string_view text, double& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty() && std::isfinite(value);
}

// Splits at the first lowercase 'x': "1280x720" gives 1280 and 720; "1280X720" has no split point,
// and "1280x720x2" fails because "720x2" is not all digits.
bool parseResolution(std::string_view text, CommandLine& options)
{
    size_t x = text.find('x');
    if (x == std::string_view::npos)
        return false;
    int width = 0, height = 0;
    if (!parseInt(text.substr(0, x), width) || !parseInt(text.substr(x + 1), height))
        return false;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return false;
    options.width = width;
    options.height = height;
    options.resolutionGiven = true;
    return true;
}

// Digits are taken as an index, anything else is looked up by name; either result must lie in 0 to
// sceneCount - 1, so "99" fails like an unknown name.
bool parseScene(std::string_view text, CommandLine& options)
{
    int index = -1;
    if (!parseInt(text, index))
        index = sceneNamed(text);
    if (index < 0 || index >= sceneCount)
        return false;
    options.startScene = index;
    return true;
}

bool parseFsaa(std::string_view text, CommandLine& options)
{
    int factor = 0;
    if (!parseInt(text, factor))
        return false;
    // Only the squares 1, 4, 9, 16, 25 and 36 pass: 9 is 3 * 3, while 8 matches no n.
    for (int n = 1; n <= 6; ++n)
        if (factor == n * n) {
            options.fsaa = factor;
            return true;
        }
    return false;
}

// Both ends are allowed: "0" and "101" pass, "101.5" fails.
bool parseTime(std::string_view text, CommandLine& options)
{
    double time = 0.0;
    if (!parseDouble(text, time) || time < 0.0 || time > 101.0)
        return false;
    options.time = time;
    options.timeGiven = true;
    return true;
}

bool parseScreenshot(std::string_view text, CommandLine& options)
{
    if (text.empty())
        return false;
    options.screenshotFile = std::string(text);
    options.screenshot = true;
    return true;
}

// loadingBarStill marks the flag as given; the checks after the loop allow it only with
// --screenshot and without --time.
bool parseLoadingBar(std::string_view text, CommandLine& options)
{
    double progress = 0.0;
    if (!parseDouble(text, progress) || progress < 0.0 || progress > 1.0)
        return false;
    options.loadingBarProgress = float(progress);
    options.loadingBarStill = true;
    return true;
}

// Exactly the four block sides; "500" fails even though it lies within the range.
bool parseSfxBlock(std::string_view text, CommandLine& options)
{
    int size = 0;
    if (!parseInt(text, size) || (size != 128 && size != 256 && size != 512 && size != 1024))
        return false;
    options.sfxBlock = size;
    return true;
}

bool parseShaderDir(std::string_view text, CommandLine& options)
{
    if (text.empty())
        return false;
    options.shaderDir = std::string(text);
    return true;
}

// The scene choices in one line, for messages.
const char* sceneChoicesText()
{
    // The same list on one line (width 0) for the --scene error; static, so the pointer kept in
    // valueFlags stays valid.
    static const std::string text = "0 to " + lastScene + " or a scene name " + sceneNameList(0, "");
    return text.c_str();
}

bool parseExportAudio(std::string_view text, CommandLine& options)
{
    if (text.empty())
        return false;
    options.exportAudioFile = std::string(text);
    options.exportAudio = true;
    return true;
}

bool parseRecord(std::string_view text, CommandLine& options)
{
    if (text.empty())
        return false;
    options.recordDirectory = std::string(text);
    options.record = true;
    return true;
}

bool parseFrameRate(std::string_view text, CommandLine& options)
{
    int rate = 0;
    if (!parseInt(text, rate) || (rate != 60 && rate != 30 && rate != 25))
        return false;
    options.frameRate = rate;
    return true;
}

// Splits at the first dash: "100-250" gives 100 and 250, and "100-" leaves lastFrame 0 for the
// rest of the show; "-5" fails on its empty FIRST, "0-10" on FIRST below 1, and "5-3" on LAST
// below FIRST.
bool parseFrames(std::string_view text, CommandLine& options)
{
    size_t dash = text.find('-');
    if (dash == std::string_view::npos)
        return false;
    int first = 0, last = 0;
    if (!parseInt(text.substr(0, dash), first) || first < 1)
        return false;
    if (dash + 1 < text.size() && (!parseInt(text.substr(dash + 1), last) || last < first))
        return false;
    options.firstFrame = first;
    options.lastFrame = last;
    options.framesGiven = true;
    return true;
}

// isVideoFileName alone decides which names pass.
bool parseVideo(std::string_view text, CommandLine& options)
{
    if (!isVideoFileName(text))
        return false;
    options.videoFile = std::string(text);
    options.video = true;
    return true;
}

bool parseVideoCrf(std::string_view text, CommandLine& options)
{
    int crf = 0;
    // 63 is the widest limit of any container; once the file name is known, the lower limit for
    // .mp4 and .mkv is checked after the loop.
    if (!parseInt(text, crf) || crf < 0 || crf > 63)
        return false;
    options.videoCrf = crf;
    options.videoCrfGiven = true;
    return true;
}

// Flags that stand alone and switch something on.
struct SwitchFlag {
    std::string_view name;
    // Member pointer to the bool the flag sets true.
    bool CommandLine::*member;
};

// Giving a switch twice just sets it true again, unlike the value flags.
const SwitchFlag switchFlags[] = {
    {"--help", &CommandLine::help},         {"-h", &CommandLine::help},
    {"--version", &CommandLine::version},
    {"--windowed", &CommandLine::windowed}, {"--headless", &CommandLine::headless},
    {"--debug-view", &CommandLine::debugView}, {"--mute", &CommandLine::mute},
    {"--no-sound", &CommandLine::noSound},   {"--no-dialog", &CommandLine::noDialog},
    {"--video-lossless", &CommandLine::videoLossless},
};

// Flags followed by a value.
struct ValueFlag {
    std::string_view name;
    // Shown in every error about this flag, after "expected".
    const char* allowed;
    bool (*parse)(std::string_view, CommandLine&);
};

const ValueFlag valueFlags[] = {
    {"--resolution", "WIDTHxHEIGHT in pixels, each 1 to 16384, for example 1280x720", parseResolution},
    {"--scene", sceneChoicesText(), parseScene},
    {"--fsaa", "1, 4, 9, 16, 25 or 36", parseFsaa},
    {"--time", "a show time in seconds from 0 to 101", parseTime},
    {"--screenshot", "the name of the BMP file to write", parseScreenshot},
    {"--sfx-block", "128, 256, 512 or 1024", parseSfxBlock},
    {"--loading-bar", "a progress from 0 to 1", parseLoadingBar},
    {"--export-audio", "the name of the audio file to write (raw samples, or WAV when it ends in .wav)",
     parseExportAudio},
    {"--record", "the name of the directory to record into", parseRecord},
    {"--fps", "60, 30 or 25", parseFrameRate},
    {"--frames", "FIRST-LAST, frame numbers from 1 with FIRST <= LAST (or FIRST- for the rest of the show)",
     parseFrames},
    {"--shader-dir", "a folder with the shader rows (a copy of shaders/)", parseShaderDir},
    {"--video", "a file name ending in .mp4, .mkv or .webm", parseVideo},
    {"--video-crf", "0 to 51 for .mp4 and .mkv, 0 to 63 for .webm (lower is better)", parseVideoCrf},
};

} // namespace

bool parseCommandLine(const std::vector<std::string_view>& args, CommandLine& options, std::string& error)
{
    // The value flags seen so far with their values: a second value for the
    // same flag is a slip (which one was meant?), never quietly the last one.
    std::vector<std::pair<std::string_view, std::string_view>> given;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // Switches must match whole: "--mute=1" is no switch and reaches the value lookup, where
        // it is reported as unknown.
        const SwitchFlag* option = nullptr;
        for (const SwitchFlag& candidate : switchFlags)
            if (candidate.name == arg)
                option = &candidate;
        if (option) {
            options.*(option->member) = true;
            continue;
        }
        // Value flags take "--flag value" or "--flag=value".
        std::string_view name = arg.substr(0, arg.find('='));
        const ValueFlag* flag = nullptr;
        for (const ValueFlag& candidate : valueFlags)
            if (candidate.name == name)
                flag = &candidate;
        // Arguments that are not flags at all, such as a bare file name, end up here too.
        if (!flag) {
            error = "unknown option \"" + std::string(arg) + "\"; run mirelda --help for the options";
            return false;
        }
        // "--time=" gives an empty value, which every parse function rejects; a following argument
        // is taken only if it does not start with "--", so "--time -1" takes "-1" and parseTime
        // then refuses it.
        std::string_view value;
        // "--flag --other" lacks the value: the next flag is not taken as a
        // file name ("--flag=--name" gives such a name on purpose).
        if (name.size() < arg.size())
            value = arg.substr(name.size() + 1);
        else if (i + 1 < args.size() && !args[i + 1].starts_with("--"))
            value = args[++i];
        else {
            error = std::string(flag->name) + ": missing value" +
                    (i + 1 < args.size() ? " before " + std::string(args[i + 1]) : std::string()) + "; expected " +
                    flag->allowed;
            return false;
        }
        // The duplicate test comes before parsing, so "--fps 30 --fps=60" is reported with both
        // values even though each would be allowed alone.
        for (const auto& [seenName, seenValue] : given)
            if (seenName == flag->name) {
                error = std::string(flag->name) + ": given twice (\"" + std::string(seenValue) + "\" and \"" +
                        std::string(value) + "\"); give it once";
                return false;
            }
        given.emplace_back(flag->name, value);
        // Parse functions can set fields before they fail, so on a false return the options may be
        // partly filled.
        if (!flag->parse(value, options)) {
            error = std::string(flag->name) + ": \"" + std::string(value) + "\" is not allowed; expected " +
                    flag->allowed;
            return false;
        }
    }
    // The cross-flag checks run only after every argument has been read, so the order of the flags
    // does not matter.
    if (options.exportAudio && options.screenshot) {
        error = "--export-audio and --screenshot: give one of them; each renders what it writes and exits";
        return false;
    }
    if (options.noSound && options.exportAudio) {
        error = "--no-sound and --export-audio: give one of them; --export-audio renders the soundtrack";
        return false;
    }
    if (options.record && (options.screenshot || options.exportAudio)) {
        error = std::string("--record and ") + (options.screenshot ? "--screenshot" : "--export-audio") +
                ": give one of them; each renders what it writes and exits";
        return false;
    }
    if (options.video && (options.record || options.screenshot || options.exportAudio)) {
        error = std::string("--video and ") +
                (options.record ? "--record" : options.screenshot ? "--screenshot" : "--export-audio") +
                ": give one of them; each renders what it writes and exits";
        return false;
    }
    // --frames only narrows a recording or a video.
    if (options.framesGiven && !options.record && !options.video) {
        error = "--frames: only used with --record DIR or --video FILE, which write those frames";
        return false;
    }
    if ((options.videoCrfGiven || options.videoLossless) && !options.video) {
        error = std::string(options.videoLossless ? "--video-lossless" : "--video-crf") +
                ": only used with --video FILE";
        return false;
    }
    // Reached only with --video given, since the check above needs it for --video-crf;
    // maximumVideoCrf gives the limit for the file's type.
    if (options.videoCrfGiven && options.videoCrf > maximumVideoCrf(options.videoFile)) {
        error = "--video-crf: \"" + std::to_string(options.videoCrf) + "\" is not allowed for " + options.videoFile +
                "; expected 0 to " + std::to_string(maximumVideoCrf(options.videoFile));
        return false;
    }
    if (options.videoLossless && options.videoCrfGiven) {
        error = "--video-crf and --video-lossless: give one of them; lossless keeps the exact pixels, which no "
                "quality setting changes";
        return false;
    }
    // FFV1 and PCM are written only into .mkv, whatever the other video settings are.
    if (options.videoLossless && !options.videoFile.ends_with(".mkv")) {
        error = "--video-lossless: only with a .mkv file (FFV1 and PCM), not " + options.videoFile;
        return false;
    }
    // recordFrameCount gives the show's length at the chosen rate; an open range keeps lastFrame
    // at 0, which always passes the check on the last frame.
    const int showFrames = recordFrameCount(options.frameRate);
    if (options.framesGiven && (options.firstFrame > showFrames || options.lastFrame > showFrames)) {
        error = "--frames: the show has " + std::to_string(showFrames) + " frames at " +
                std::to_string(options.frameRate) + " frames/s; expected a range within 1-" +
                std::to_string(showFrames);
        return false;
    }
    // A loading-bar still replaces the show frame, so a show time would have nothing to select.
    if (options.loadingBarStill && (!options.screenshot || options.timeGiven)) {
        error = "--loading-bar: only used with --screenshot FILE (and without --time), which writes that still";
        return false;
    }
    // Without --screenshot, no single frame is rendered for --time to place.
    if (options.timeGiven && !options.screenshot) {
        error = "--time: only used with --screenshot FILE, which renders that one frame";
        return false;
    }
    return true;
}
