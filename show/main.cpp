// The entry function: settings, the show window, loading, then the show.

#include "audio/playback.h"
#include "audio/soundtrack.h"
#include "gpu/shader_reload.h"
#include "gpu/shader_tables.h"
#include "platform/console.h"
#include "platform/demo_settings.h"
#include "platform/demo_window.h"
#include "platform/interrupts.h"
#include "platform/library_messages.h"
#include "platform/memory_limits.h"
#include "platform/output_file.h"
#include "show/command_line.h"
#include "show/frame_pipeline.h"
#include "show/loading_sequence.h"
#include "show/program_check.h"
#include "show/recording.h"
#include "show/settings_commands.h"
#include "show/settings_dialog.h"
#include "show/size_limits.h"
#include "show/video_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

std::string listedModes()
{
    std::string list;
    for (const DisplayMode& mode : displayModes) {
        std::string size = std::to_string(mode.width) + "x" + std::to_string(mode.height);
        if (list.find(size) == std::string::npos)
            list += (list.empty() ? "" : ", ") + size;
    }
    return list;
}

// The display mode to open: the one asked for, else 1280 x 720 at 60 Hz where
// the display offers it, else the display's first mode. Without a display
// (headless) every size can be had. Returns false with a message when the
// asked size is no display mode for a full-screen show.
bool chooseDisplayMode(const CommandLine& options, WindowKind kind, DisplayMode& mode, std::string& error)
{
    if (kind == WindowKind::headless || (displayModes.empty() && kind == WindowKind::windowed)) {
        mode = {options.width, options.height, 60};
        return true;
    }
    if (displayModes.empty()) {
        error = "the display reports no display modes; run with --windowed or --headless";
        return false;
    }
    if (!options.resolutionGiven) {
        mode = displayModes[defaultModeIndex];
        return true;
    }
    const DisplayMode* match = nullptr;
    for (const DisplayMode& listed : displayModes)
        if (listed.width == options.width && listed.height == options.height &&
            (!match || listed.refreshRate == 60))
            match = &listed;
    if (match) {
        mode = *match;
        return true;
    }
    if (kind == WindowKind::windowed) {
        mode = {options.width, options.height, 60};
        return true;
    }
    error = "--resolution: " + std::to_string(options.width) + "x" + std::to_string(options.height) +
            " is not a mode of this display; expected one of " + listedModes() + " (or add --windowed)";
    return false;
}

// True when `fileName` can be written, found without opening it or changing
// anything under it (platform/output_file.h).
bool canWriteFile(const std::string& fileName, std::string& error)
{
    const int code = checkOutputFile(fileName);
    if (code != 0)
        error = "cannot open \"" + fileName + "\" for writing: " + std::strerror(code);
    return code == 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A failed allocation ends the program with one line (exit code 1).
    catchAllocationFailures();
    CommandLine options;
    std::string error;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (!parseCommandLine(args, options, error)) {
        printError("mirelda: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(versionText().c_str(), stdout);
        return 0;
    }
    // From here on only the program's own lines reach standard error.
    keepLibrariesOffStandardError();
    quietLibraryMessages();
    // A file written to standard output (--export-audio /dev/stdout | sox ...)
    // has it to itself: the console lines go to standard error.
    if ((options.exportAudio && namesStandardOutput(options.exportAudioFile)) ||
        (options.screenshot && namesStandardOutput(options.screenshotFile)))
        moveMessagesToStandardError();
    // From here on Ctrl+C, SIGTERM, a closed terminal and the other signals
    // that stop a program leave through leaveDemo, also from the settings
    // dialog (platform/interrupts.h).
    catchInterrupts();
    // Past a file-size limit a write fails with EFBIG, which is reported like
    // a full disk, instead of ending the process.
    letWritesFail();
    applyCommandLineSettings(options, demoSettings);
    if (options.debugView)
        showDebugInfo = 1;
    recordFrames = {options.firstFrame, options.lastFrame};
    videoSettings = {options.videoFile, options.videoCrf, options.videoLossless, !options.noSound};
    if (!options.shaderDir.empty() && !readRowsFromFolder(options.shaderDir, error)) {
        printError("mirelda: --shader-dir: %s\n", error.c_str());
        return 1;
    }
    if (!breakRowForTests(error)) {
        printError("mirelda: %s\n", error.c_str());
        return 1;
    }
    // Find out before the long render whether the audio file can be written.
    if (options.exportAudio && !canWriteFile(options.exportAudioFile, error)) {
        printError("mirelda: --export-audio: %s\n", error.c_str());
        return 1;
    }

    WindowKind kind = options.headless ? WindowKind::headless
                      : options.windowed ? WindowKind::windowed
                                         : WindowKind::fullScreen;
    if (!startVideo(kind, error)) {
        printError("mirelda: %s\n", error.c_str());
        return 1;
    }
    enumerateDisplayModes();
    if (!chooseDisplayMode(options, kind, demoSettings.mode, error)) {
        printError("mirelda: %s\n", error.c_str());
        leaveDemo(2);
    }
    // On a display the settings dialog comes first, preset from the flags;
    // closing it ends the program before anything is opened or switched.
    if (!options.noDialog && kind != WindowKind::headless && !options.screenshot && !options.exportAudio &&
        !options.video) {
        SettingsDialogOutcome outcome = runSettingsDialog(demoSettings, displayModes, error);
        // A signal closes the dialog and ends the program with its own code.
        leaveIfInterrupted();
        if (outcome == SettingsDialogOutcome::closed)
            leaveDemo(0);
        if (outcome != SettingsDialogOutcome::started) {
            printError("mirelda: %s\n", error.c_str());
            leaveDemo(1);
        }
    }
    printSettingsSummary(options.noSound);
    if (options.video)
        prepareVideo();
    else if (demoSettings.record)
        prepareRecording();

    drawInStrips = options.screenshot || options.video || demoSettings.record != 0;
    // A size the machine cannot hold stops here, before the long work.
    checkShowMemory(demoSettings.mode.width, demoSettings.mode.height,
                    options.video ? FrameReadBack::video
                    : options.screenshot || demoSettings.record != 0 ? FrameReadBack::bitmap
                                                                      : FrameReadBack::none,
                    !options.loadingBarStill);
    createDemoWindow(demoSettings.mode, kind);
    checkGlLimits(screenWidth, screenHeight);
    if (options.loadingBarStill) {
        if (!writeLoadingBarStill(options.loadingBarProgress, options.screenshotFile.c_str(), error)) {
            printError("mirelda: --screenshot: %s\n", error.c_str());
            leaveDemo(1);
        }
        leaveDemo(0);
    }
    loadingBarShown = kind != WindowKind::headless;
    // A still frame has no sound, so it skips the soundtrack render; an audio
    // export renders the soundtrack but plays nothing.
    // A recording plays nothing, and needs the soundtrack only for its
    // "sfx.raw", which a range after the first frame leaves to another run.
    // A video renders the sound it holds, unless it is silent anyway.
    const bool recording = demoSettings.record != 0 && !options.video;
    const bool soundtrack = options.video ? !options.mute && !options.noSound
                                          : !options.screenshot && !options.noSound &&
                                                (!recording || recordingWritesSoundtrack());
    // Only the show that plays opens the audio output and the MIDI devices.
    runLoadingSequence(soundtrack, !options.exportAudio && !options.screenshot && !recording && !options.video);

    if (options.exportAudio) {
        leaveIfInterrupted();
        if (!writeSoundtrackFile(options.exportAudioFile.c_str(), error)) {
            printError("mirelda: --export-audio: %s\n", error.c_str());
            leaveDemo(1);
        }
        printMessage("++++ Soundtrack written to \"%s\": %d frames, %.3f s.\n", options.exportAudioFile.c_str(),
                     totalFrames, double(totalFrames) / sampleRate);
        leaveDemo(0);
    }

    if (options.screenshot) {
        currentTime = options.timeGiven ? options.time : timeline[demoSettings.startScene].startTime;
        if (!programsLinked(programsDrawnBetween(currentTime, currentTime), "--screenshot"))
            leaveDemo(1);
        renderFrame();
        leaveIfInterrupted();
        if (!writeFrameBitmap(options.screenshotFile.c_str(), &error)) {
            printError("mirelda: --screenshot: %s\n", error.c_str());
            leaveDemo(1);
        }
        leaveDemo(0);
    }

    if (recording || options.video) {
        const int rate = demoSettings.frameRate;
        const int last = recordFrames.last > 0 ? recordFrames.last : recordFrameCount(rate);
        if (!programsLinked(
                programsDrawnBetween(recordFrameTime(rate, recordFrames.first - 1), recordFrameTime(rate, last - 1)),
                options.video ? "--video" : "--record"))
            leaveDemo(1);
        if (options.video)
            leaveDemo(runVideo());
        leaveDemo(runRecording(writeRecordedFrame));
    }

    if (options.noSound)
        printMessage("++++ No sound (--no-sound): the show runs on the system clock.\n");
    // Music and picture start together at the chosen scene.
    startAtScene(unsigned(demoSettings.startScene));
    leaveDemo(runMainLoop());
}
