#include "tests/windows/support/wine_session.h"

#include "tests/support/pulse_server.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch.h"
#include "tests/support/x_display.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

WineSessionOptions sessionOptions;
bool sessionStarted = false;
std::string sessionFailure; // why the session could not start, once it failed
pid_t xvfb = -1;
PulseServer pulse;
int runNumber = 0;

fs::path sessionFolder()
{
    return scratchFolder("wine");
}

double secondsSince(const timespec& start)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec - start.tv_sec) + 1e-9 * double(now.tv_nsec - start.tv_nsec);
}

int pidWatch(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Starts `argv` with the environment changed by `setEnv`, standard input on
// the null device and standard output and error into the two files. The
// child gets none of our other descriptors (the X connection, gtest's
// files), and a SIGTERM when the test program goes.
pid_t startProcess(const std::vector<std::string>& argv, const std::vector<std::string>& setEnv,
                   const fs::path& outFile, const fs::path& errFile)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDONLY);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null < 0 || out < 0 || err < 0)
        _exit(127);
    dup2(null, 0);
    dup2(out, 1);
    dup2(err, 2);
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
#endif
        for (int fd = 3; fd < 4096; ++fd)
            close(fd);
    for (const std::string& setting : setEnv)
        putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Waits up to `timeoutSeconds` for the process to end; true with its wait
// status in `status` when it did.
bool waitForExit(RunningWine& program, double timeoutSeconds, int& status)
{
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (waitpid(program.pid, &status, WNOHANG) == program.pid)
            return true;
        const double left = timeoutSeconds - secondsSince(start);
        if (left <= 0)
            return false;
        if (program.exitWatch >= 0) {
            pollfd ended{program.exitWatch, POLLIN, 0};
            poll(&ended, 1, int(left * 1000) + 1);
        } else {
            // Without pidfd_open (kernels before 5.3): look again soon.
            usleep(50000);
        }
    }
}

std::string fileText(const fs::path& file)
{
    const std::vector<uint8_t> bytes = fileBytes(file);
    return {bytes.begin(), bytes.end()};
}

RunningWine startCommand(const std::vector<std::string>& argv, const std::vector<std::string>& setEnv)
{
    const fs::path runs = sessionFolder() / "runs";
    fs::create_directories(runs);
    const std::string number = std::to_string(++runNumber);
    RunningWine program;
    program.outFile = runs / (number + ".out");
    program.errFile = runs / (number + ".err");
    program.pid = startProcess(argv, setEnv, program.outFile, program.errFile);
    if (program.pid > 0)
        program.exitWatch = pidWatch(program.pid);
    return program;
}

// Runs a Wine tool of the session's setup and says what went wrong, if anything.
bool runSetupStep(const std::vector<std::string>& argv, double timeoutSeconds, std::string& error)
{
    RunningWine program = startCommand(argv, {});
    if (program.pid < 0) {
        error = "cannot start " + argv[0] + ": " + std::strerror(errno);
        return false;
    }
    const WineRun run = finishWine(program, timeoutSeconds);
    if (run.exitCode == 0)
        return true;
    std::string command;
    for (const std::string& arg : argv)
        command += (command.empty() ? "" : " ") + arg;
    error = "\"" + command + "\" " +
            (run.timedOut ? "did not end within " + std::to_string(int(timeoutSeconds)) + " s"
                          : "failed (exit " + std::to_string(run.exitCode) + ")") +
            (run.exitCode == 127 ? " (is Wine installed? scripts/build_windows.sh installs it)" : "") +
            (run.err.empty() ? "" : ": " + run.err.substr(0, 2000));
    return false;
}

bool startXvfb(std::string& error)
{
    xvfb = startVirtualXServer(error);
    return xvfb > 0;
}

void endWineSession()
{
    if (sessionStarted || !sessionFailure.empty()) {
        // Every process of the prefix, the wineserver last.
        RunningWine server = startCommand({"wineserver", "-k"}, {});
        if (server.pid > 0)
            finishWine(server, 60);
    }
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
        xvfb = -1;
    }
    stopPulseServer(pulse);
}

bool makeSession(std::string& error)
{
    // The folder first, so that it goes only after the session has ended
    // (exit handlers run in the reverse order of their making).
    const fs::path folder = sessionFolder();
    std::atexit(endWineSession);
    if (!startXvfb(error))
        return false;
    setenv("WINEPREFIX", (folder / "prefix").c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    // No Mono or Gecko installer; no menu entries or file associations
    // written into the user's home; and no ALSA driver: here it finds no
    // sound card and no sequencer, and the ALSA library fills standard error
    // with its complaints, which no Windows program prints (Wine takes its
    // MIDI devices from it, so the programs find none).
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d;winealsa.drv=d", 1);
    useScratchRuntimeFolder();
    // No run reaches a sound server unless it asks for the session's own.
    setenv("PULSE_SERVER", ("unix:" + (folder / "no-sound-server").string()).c_str(), 1);
    // Windows' own PATH only: no folder of the user's adds programs (ffmpeg.exe).
    unsetenv("WINEPATH");
    unsetenv("WINEARCH");
    unsetenv("WINESERVER");

    if (!runSetupStep({"wineboot", "-i"}, wineRunTimeout, error))
        return false;
    // Sound only through PulseAudio, no other system tried.
    std::string keys = "REGEDIT4\n\n"
                       "[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n"
                       "\"Managed\"=\"N\"\n\n"
                       "[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\n"
                       "\"Audio\"=\"pulse\"\n";
    if (!sessionOptions.virtualDesktop.empty())
        keys += "\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\n"
                "\"Desktop\"=\"Default\"\n\n"
                "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n"
                "\"Default\"=\"" +
                sessionOptions.virtualDesktop + "\"\n";
    const fs::path keyFile = folder / "session.reg";
    std::ofstream(keyFile) << keys;
    if (!runSetupStep({"wine", "reg", "import", windowsPath(keyFile)}, wineRunTimeout, error))
        return false;
    // The settings take effect with the next wineserver: wait until this one
    // has gone.
    return runSetupStep({"wineserver", "-w"}, wineRunTimeout, error);
}

} // namespace

void configureWineSession(const WineSessionOptions& options)
{
    sessionOptions = options;
}

fs::path windowsExecutable()
{
    return MIRELDA_WINDOWS_EXE;
}

fs::path clockProbe()
{
    return MIRELDA_WINDOWS_CLOCK_PROBE;
}

std::string missingProgramMessage(const fs::path& program)
{
    if (fs::is_regular_file(program))
        return "";
    return program.string() + " is missing: build it with scripts/build_windows.sh, then run the tests again";
}

bool startWineSession(std::string& error)
{
    if (sessionStarted)
        return true;
    if (!sessionFailure.empty()) {
        error = sessionFailure;
        return false;
    }
    if (!makeSession(error)) {
        sessionFailure = "the Wine session did not start: " + error;
        error = sessionFailure;
        return false;
    }
    sessionStarted = true;
    return true;
}

std::string sessionPulseEnvironment(std::string& error)
{
    if (pulse.pid > 0)
        return pulse.environment;
    if (!pulseaudioInstalled()) {
        error = "pulseaudio is not installed (scripts/setup.sh installs it)";
        return "";
    }
    if (!startPulseServer(pulse, (sessionFolder() / "pulse").string(), error))
        return "";
    return pulse.environment;
}

std::string windowsPath(const fs::path& file, bool slashes)
{
    std::string path = "Z:" + fs::absolute(file).string();
    if (!slashes)
        for (char& c : path)
            if (c == '/')
                c = '\\';
    return path;
}

std::string withUnixLineEnds(std::string text)
{
    size_t kept = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            text[kept++] = text[i];
    text.resize(kept);
    return text;
}

RunningWine startWine(const fs::path& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& setEnv, std::string& error)
{
    if (!startWineSession(error))
        return {};
    std::vector<std::string> argv = {"wine", program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    RunningWine running = startCommand(argv, setEnv);
    if (running.pid < 0)
        error = std::string("cannot start wine: ") + std::strerror(errno);
    return running;
}

bool waitForWineOutput(RunningWine& program, const std::string& text, double timeoutSeconds)
{
    // A change of the file wakes the wait; so does the end of the program.
    const int changes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (changes >= 0)
        inotify_add_watch(changes, program.outFile.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool found = false;
    for (;;) {
        if (withUnixLineEnds(fileText(program.outFile)).find(text) != std::string::npos) {
            found = true;
            break;
        }
        siginfo_t ended{};
        if (program.pid <= 0 || (waitid(P_PID, id_t(program.pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                                 ended.si_pid == program.pid)) {
            found = withUnixLineEnds(fileText(program.outFile)).find(text) != std::string::npos;
            break;
        }
        const double left = timeoutSeconds - secondsSince(start);
        if (left <= 0)
            break;
        pollfd watched[2] = {{changes, POLLIN, 0}, {program.exitWatch, POLLIN, 0}};
        // Without inotify or pidfd_open, look again soon.
        const int wait = changes < 0 || program.exitWatch < 0 ? 50 : int(left * 1000) + 1;
        poll(watched, 2, wait);
        char events[4096];
        while (changes >= 0 && read(changes, events, sizeof events) > 0) {
        }
    }
    if (changes >= 0)
        close(changes);
    return found;
}

WineRun finishWine(RunningWine& program, double timeoutSeconds)
{
    WineRun run;
    if (program.pid <= 0)
        return run;
    int status = 0;
    if (!waitForExit(program, timeoutSeconds, status)) {
        run.timedOut = true;
        kill(program.pid, SIGKILL);
        waitpid(program.pid, &status, 0);
    }
    if (!run.timedOut && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    if (program.exitWatch >= 0)
        close(program.exitWatch);
    run.out = withUnixLineEnds(fileText(program.outFile));
    run.err = withUnixLineEnds(fileText(program.errFile));
    program = RunningWine{};
    return run;
}

bool waitForWineIdle(double timeoutSeconds)
{
    std::string error;
    return startWineSession(error) && runSetupStep({"wineserver", "-w"}, timeoutSeconds, error);
}

WineRun runWine(const fs::path& program, const std::vector<std::string>& args, const std::vector<std::string>& setEnv,
                double timeoutSeconds)
{
    std::string error;
    RunningWine running = startWine(program, args, setEnv, error);
    if (running.pid < 0) {
        WineRun failed;
        failed.err = error;
        return failed;
    }
    return finishWine(running, timeoutSeconds);
}
