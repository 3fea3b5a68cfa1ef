#include "tests/support/jack_server.h"

#include <jack/jack.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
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

bool startJackServer(JackServer& server, std::string& error, int periodFrames)
{
    const std::string period = std::to_string(periodFrames);
    static int serial = 0;
    server.name = "mirelda-midi-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    server.pid = fork();
    if (server.pid == 0) {
        // The server goes when the test program goes, even when it crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("jackd", "jackd", "-r", "-t", "5000", "-n", server.name.c_str(), "-d", "dummy", "-r", "48000",
               "-p", period.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (server.pid < 0) {
        error = "cannot start jackd";
        return false;
    }
    setenv("JACK_DEFAULT_SERVER", server.name.c_str(), 1);
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        jack_status_t status{};
        if (jack_client_t* client = jack_client_open("mirelda server check", JackNoStartServer, &status)) {
            jack_client_close(client);
            return true;
        }
        int exitStatus = 0;
        if (waitpid(server.pid, &exitStatus, WNOHANG) == server.pid) {
            server.pid = -1;
            error = "jackd ended at once";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stopJackServer(server);
    error = "jackd did not take clients within 15 s";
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
}
