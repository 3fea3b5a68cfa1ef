#include "platform/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// `program` and `args` as execv takes them; built before the fork, so that
// the child allocates nothing between fork and exec.
std::vector<char*> argumentVector(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

} // namespace

std::string findProgram(std::string_view program)
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + std::string(program);
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        rest = rest.substr(colon + 1);
    }
}

std::string outputOfProgram(const std::string& program, const std::vector<std::string>& args)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    std::vector<char*> argv = argumentVector(program, args);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(out[1], 1);
        dup2(null, 2);
        close(out[0]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    if (pid < 0) {
        close(out[0]);
        return text;
    }
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(buffer, size_t(n));
    close(out[0]);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return text;
}

int startChildProcess(const std::string& program, const std::vector<std::string>& args, std::FILE* errorLog,
                      ChildProcess& child)
{
    int input[2];
    if (pipe(input) != 0)
        return errno;
    // Our end goes with no program started from here on, the child included.
    fcntl(input[1], F_SETFD, FD_CLOEXEC);
    std::vector<char*> argv = argumentVector(program, args);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The child goes with the show however the show ends, also by a
        // signal it cannot catch (SIGKILL), which leaves it no way to stop
        // the child itself. A show that ended before this line has left the
        // child another parent already: then it does not start.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        // A group of its own: Ctrl+C on the terminal reaches the show only,
        // which then stops the child itself and removes what it left unfinished.
        setpgid(0, 0);
        const int null = open("/dev/null", O_RDWR);
        dup2(input[0], 0);
        dup2(null, 1);
        dup2(errorLog ? fileno(errorLog) : null, 2);
        // Nothing else of ours goes with it: a pipe end held open by the
        // child would keep whoever reads our output waiting for it.
        close_range(3, ~0u, 0);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    const int code = errno;
    close(input[0]);
    if (pid < 0) {
        close(input[1]);
        return code;
    }
    child.id = pid;
    child.input = input[1];
    // A write into our end never blocks: writeAll waits for room and looks
    // at the interrupt mark in between.
    fcntl(child.input, F_SETFL, fcntl(child.input, F_GETFL) | O_NONBLOCK);
    return 0;
}

void closeChildInput(ChildProcess& child)
{
    if (child.input >= 0)
        close(child.input);
    child.input = -1;
}

bool childEnded(ChildProcess& child, ChildExit& exit)
{
    exit = ChildExit{};
    if (child.id == 0)
        return true;
    const pid_t pid = pid_t(child.id);
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (ended == 0)
        return false;
    // ended < 0: the child is no longer ours to wait for (someone reaped
    // it); nothing is known of how it ended, and it counts as a good end.
    if (ended == pid && WIFEXITED(status))
        exit.code = WEXITSTATUS(status);
    else if (ended == pid && WIFSIGNALED(status))
        exit.killedBy = strsignal(WTERMSIG(status));
    child.id = 0;
    return true;
}

void stopChildProcess(ChildProcess& child, bool kill)
{
    if (child.id == 0)
        return;
    const pid_t pid = pid_t(child.id);
    if (!kill) {
        ::kill(pid, SIGTERM);
        return;
    }
    ::kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    child.id = 0;
}

std::FILE* openChildLog()
{
    return std::tmpfile();
}
