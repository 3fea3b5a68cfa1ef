#include "tests/support/jack_server.h"

#include <jack/jack.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

void quietJack(const char*)
{
}

} // namespace

bool jackdInstalled()
{
    return std::system("command -v jackd >/dev/null 2>&1") == 0;
}

namespace {

// One attempt: the server's pid, or -1 when it ended before taking clients.
// Two servers starting at the same moment (test programs run in parallel)
// can make one of them end at once; the caller tries again.
pid_t launchJackServer(const std::string& name, const std::string& period)
{
    pid_t pid = fork();
    if (pid == 0) {
        // The server goes when the test program goes, even when it crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("jackd", "jackd", "-r", "-n", name.c_str(), "-d", "dummy", "-r", "48000", "-p", period.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        jack_status_t status{};
        if (jack_client_t* client = jack_client_open("mirelda server check", JackNoStartServer, &status)) {
            jack_client_close(client);
            return pid;
        }
        int exitStatus = 0;
        if (waitpid(pid, &exitStatus, WNOHANG) == pid)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return -1;
}

} // namespace

bool startJackServer(JackServer& server, std::string& error, int periodFrames)
{
    static int serial = 0;
    server.name = "mirelda-midi-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    setenv("JACK_DEFAULT_SERVER", server.name.c_str(), 1);
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    for (int attempt = 0; attempt < 5; ++attempt) {
        server.pid = launchJackServer(server.name, std::to_string(periodFrames));
        if (server.pid > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200 + 150 * attempt + getpid() % 100));
    }
    error = "jackd did not come up in five attempts";
    return false;
}

void stopJackServer(JackServer& server)
{
    if (server.pid <= 0)
        return;
    kill(server.pid, SIGTERM);
    int status = 0;
    waitpid(server.pid, &status, 0);
    server.pid = -1;
    // The semaphores of clients that ended without closing (the show's
    // never close) stay in /dev/shm under the server's name.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored))
        if (entry.path().filename().string().find("_" + server.name + "_") != std::string::npos)
            std::filesystem::remove(entry.path(), ignored);
}
