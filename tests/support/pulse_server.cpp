/*
 * Starts and stops a pulseaudio daemon of a test's own. The child points its environment at the
 * folder and execs the daemon. The parent polls the socket until it answers, the child ends, or 30
 * s pass. The pid is stored before polling, so stopPulseServer can end a server that never
 * answered.
 */
#include "tests/support/pulse_server.h"

#include "tests/support/unix_socket.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

bool pulseaudioInstalled()
{
    return std::system("command -v pulseaudio >/dev/null 2>&1") == 0;
}

namespace {

} // namespace

bool startPulseServer(PulseServer& server, const std::string& folder, std::string& error)
{
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(folder) / "runtime");
    fs::create_directories(fs::path(folder) / "state");
    server.folder = folder;
    const std::string socketPath = folder + "/native";
    server.environment = "PULSE_SERVER=unix:" + socketPath;
    const std::string protocol = "module-native-protocol-unix auth-anonymous=1 socket=" + socketPath;
    const pid_t pid = fork();
    if (pid == 0) {
        // The server goes when the test program goes, even when it crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // These variables are set only in the child. The daemon keeps its home, runtime and state
        // files inside folder, and the test process's own environment stays as it was.
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (folder + "/runtime").c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", (folder + "/runtime").c_str(), 1);
        setenv("PULSE_STATE_PATH", (folder + "/state").c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // -n: none of the system's default modules, only these two.
        execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
               "--disable-shm=no", "--log-target=stderr", ("--load=" + protocol).c_str(),
               "--load=module-null-sink sink_name=mirelda_test norewinds=1", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    server.pid = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (unixSocketAnswers(socketPath))
            return true;
        int status = 0;
        // A child that has already ended is reaped here; status is the raw waitpid value, not the
        // exit code.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            server.pid = -1;
            error = "pulseaudio ended at once (status " + std::to_string(status) + ")";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A server that never answered is killed and reaped before returning, which sets its pid back
    // to -1.
    stopPulseServer(server);
    error = "pulseaudio did not take connections within 30 s";
    return false;
}

void stopPulseServer(PulseServer& server)
{
    if (server.pid <= 0)
        return;
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    server.pid = -1;
}
