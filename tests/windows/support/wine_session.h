#pragma once

// A Wine session of a test program's own, for running the Windows build
// (scripts/build_windows.sh) from Linux tests: a virtual X display (Xvfb on
// the first free display number), a fresh Wine prefix in a scratch folder,
// Wine's debug output off and its Mono and Gecko installers skipped, windows
// left unmanaged (no window manager runs; Wine's managed windows would
// block on every hide), and optionally Wine's virtual desktop. Wine's sound
// goes through PulseAudio only: a server of the session's own is started for
// the runs that ask for sound; every other run finds none (and no run
// reaches the user's own). The session starts with the first run and ends,
// with all it started, when the program ends (wineserver -k, the display,
// the sound server; the scratch folder goes with tests/support/scratch.h).

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

struct WineSessionOptions {
    // Wine's virtual desktop of this size ("1024x768"): every window of the
    // session inside one X window, whose size follows the display mode the
    // programs switch to. Empty: none, each window an X window of its own.
    std::string virtualDesktop;
};

// Sets what the session is made with; before the first run only.
void configureWineSession(const WineSessionOptions& options);

// The Windows executable the tests run (the CMake cache variable
// MIRELDA_WINDOWS_EXE) and the clock probe built beside it
// (MIRELDA_WINDOWS_CLOCK_PROBE).
std::filesystem::path windowsExecutable();
std::filesystem::path clockProbe();

// Empty when `program` exists, else the line a test fails with: it says how
// to build it.
std::string missingProgramMessage(const std::filesystem::path& program);

// Starts the session unless it runs already. Returns false with the reason
// in `error` when some part cannot be started.
bool startWineSession(std::string& error);

// The environment entry that sends a run's sound to the session's PulseAudio
// server ("PULSE_SERVER=unix:..."), which starts with the first call. Empty
// with the reason in `error` when it cannot be started.
std::string sessionPulseEnvironment(std::string& error);

// `file` as the Windows programs of the session name it: the Unix root is
// drive Z: ("Z:\tmp\x.bmp", or with `slashes` "Z:/tmp/x.bmp").
std::string windowsPath(const std::filesystem::path& file, bool slashes = false);

// A generous bound for one run: a first GL program in a fresh prefix on a
// loaded two-core machine with a cold shader cache can take minutes.
constexpr double wineRunTimeout = 600;

struct WineRun {
    int exitCode = -1; // -1 when the program did not exit by itself
    bool timedOut = false;
    // What it printed, with the C runtime's "\r\n" line ends read as "\n".
    std::string out;
    std::string err;
};

// A program running under Wine, its output going to files.
struct RunningWine {
    pid_t pid = -1;
    int exitWatch = -1; // readable once the process has ended
    std::filesystem::path outFile, errFile;
};

// Starts `wine program args` in the session (started first when it is not
// running) with the environment changed by `setEnv` ("NAME=value"); standard
// input is the null device, standard output and error go to files. A
// program that cannot be started comes back with pid -1 and the reason in
// `error`.
RunningWine startWine(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& setEnv, std::string& error);

// Waits until the program's standard output holds `text` or the program
// ends, for at most `timeoutSeconds`. True when the text is there.
bool waitForWineOutput(RunningWine& program, const std::string& text, double timeoutSeconds);

// Waits for the program to end, for at most `timeoutSeconds` (then it is
// killed and the run says timedOut), and returns what it printed.
WineRun finishWine(RunningWine& program, double timeoutSeconds);

// startWine and finishWine in one; a program that cannot be started gives
// exit code -1 and the reason as its standard error.
WineRun runWine(const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::vector<std::string>& setEnv = {}, double timeoutSeconds = wineRunTimeout);

// Waits until every process of the session has ended and the wineserver
// with them (wineserver -w), for at most `timeoutSeconds`; false when they
// have not. Wine's virtual desktop goes with the last program.
bool waitForWineIdle(double timeoutSeconds);

// "\r\n" read as "\n".
std::string withUnixLineEnds(std::string text);
