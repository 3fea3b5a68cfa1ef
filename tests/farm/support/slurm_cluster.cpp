/*
 * Brings up and tears down a private one-node Slurm cluster for tests. startSlurmCluster fills the
 * SlurmCluster record in order: folder and node name, a fresh MUNGE key, and a slurm.conf on two
 * probed ports. It then starts munged, and once its socket answers, slurmctld and slurmd, until
 * sinfo reports the node idle. stopSlurmCluster cancels jobs while both Slurm daemons still run,
 * then stops the daemons. It is also called from startSlurmCluster's failure paths, so any pid may
 * still be -1. The pid fields are the shared state: ended and stop set them to -1 once a daemon is
 * reaped.
 */
#include "tests/farm/support/slurm_cluster.h"

#include "tests/support/command_run.h"
#include "tests/support/unix_socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Whether a TCP port of this machine is free: it can be bound now.
bool portFree(int port)
{
    // A port counts as free when bind succeeds; the socket is closed at once, so the port is
    // released again before the daemons take it.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

// Two free neighbouring ports below the range the kernel hands out for
// outgoing connections (32768 up), starting at a place of this process's, so
// that test programs running side by side seldom try the same ones.
int freePortPair()
{
    // Example: pid 12345 gives 12345 % 2000 = 345, so start = 20000 + 1380 = 21380. The scan steps
    // by 2 over pairs (port, port+1) and stays below 32760, so port+1 stays under the 32768
    // boundary.
    const int start = 20000 + int(getpid() % 2000) * 4;
    for (int port = start; port < 32760; port += 2)
        if (portFree(port) && portFree(port + 1))
            return port;
    // Wraps round to the ports below start, so every even port from 20000 up is tried once before
    // -1 is returned.
    for (int port = 20000; port < start; port += 2)
        if (portFree(port) && portFree(port + 1))
            return port;
    return -1;
}

// Starts `args` with its output into `log` and SLURM_CONF set; it is
// stopped with SIGTERM when the test program goes, even when it crashes.
pid_t spawn(const std::vector<std::string>& args, const fs::path& log, const std::string& slurmConf)
{
    // argv points into the strings of args and is built before fork, so the child only has to call
    // execvp.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Standard input comes from /dev/null, and both output streams are appended to the log,
        // where logEnds can show them.
        const int null = open("/dev/null", O_RDONLY);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(null, 0);
        dup2(out, 1);
        dup2(out, 2);
        setenv("SLURM_CONF", slurmConf.c_str(), 1);
        execvp(argv[0], argv.data());
        // _exit keeps a child whose execvp failed from running the parent's exit handlers or
        // flushing its copied stdio buffers; 127 is the shell's code for a command not found.
        _exit(127);
    }
    return pid;
}

// Whether the daemon `pid` has ended (and then forgets it).
bool ended(pid_t& pid)
{
    // A pid of -1 (never spawned or already reaped) counts as ended. WNOHANG checks without
    // blocking, and clearing pid means the child is reaped only once and its number is never
    // signalled afterwards.
    if (pid <= 0)
        return true;
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        return true;
    }
    return false;
}

// SIGTERM, then SIGKILL when it is still there after 30 s; waits for it.
void stop(pid_t& pid)
{
    if (pid <= 0)
        return;
    // Polls every 50 ms for up to 30 s; if ended has not cleared pid by then, SIGKILL and a
    // blocking waitpid reap it, so pid always finishes at -1.
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!ended(pid) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

// Returns at most `count` last lines, each indented by four spaces; a missing file gives empty
// text. Example: with 20 lines and count 12, output starts at index 8.
std::string lastLines(const fs::path& file, size_t count)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::string text;
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        text += "    " + lines[i] + "\n";
    return text;
}

// These log tails are appended to startSlurmCluster's error text, so a failed start shows what
// each daemon said.
std::string logEnds(const SlurmCluster& cluster)
{
    std::string text;
    for (const char* name : {"munged.log", "slurmctld.log", "slurmd.log"})
        text += std::string("\n  ") + name + ":\n" + lastLines(cluster.folder / name, 12);
    return text;
}

std::string shortHostName()
{
    char name[256] = {};
    // The buffer is zeroed and its size is passed one short, so the name stays terminated even if
    // cut. The part before the first dot is used both as NodeName and as slurmd's -N, so the two
    // agree.
    gethostname(name, sizeof name - 1);
    std::string host = name;
    return host.substr(0, host.find('.'));
}

std::string trimmed(std::string text)
{
    // Strips trailing newlines and spaces, so sinfo's "idle\n" compares equal to "idle" and an
    // empty squeue listing reads as empty.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

std::string slurmMissingMessage()
{
    // Stops at the first program the shell's command -v cannot find, so the message names it; the
    // empty string means all five were found.
    for (const char* program : {"munged", "slurmctld", "slurmd", "sbatch", "sinfo"})
        if (runCommand(std::string("command -v ") + program).exitCode != 0)
            return std::string(program) + " is not installed (scripts/setup.sh installs slurm-wlm and munge)";
    return {};
}

bool startSlurmCluster(SlurmCluster& cluster, const fs::path& folder, std::string& error)
{
    // The folder is recorded first, so any later stopSlurmCluster on this record removes it.
    cluster.folder = folder;
    cluster.node = shortHostName();
    // munged wants its socket's folder open to all and its key for root alone.
    for (const char* sub : {"munge", "state", "spool"}) {
        fs::create_directories(folder / sub);
        fs::permissions(folder / sub, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    }
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    // The key is 1024 random bytes in a file of mode 0600; O_TRUNC replaces a key left by an
    // earlier start in the same folder.
    const fs::path key = folder / "munge" / "munge.key";
    {
        std::ifstream random("/dev/urandom", std::ios::binary);
        std::string bytes(1024, '\0');
        random.read(bytes.data(), std::streamsize(bytes.size()));
        const int fd = open(key.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // A short write counts as failure, and the descriptor is closed on every path.
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
            error = "cannot write the MUNGE key " + key.string();
            if (fd >= 0)
                close(fd);
            return false;
        }
        close(fd);
    }
    const fs::path socket = folder / "munge" / "socket";
    const fs::path conf = folder / "slurm.conf";
    cluster.environment = "SLURM_CONF=" + conf.string();

    // The value in ports is slurmctld's port and ports + 1 is slurmd's, the same pair freePortPair
    // checked.
    const int ports = freePortPair();
    if (ports < 0) {
        error = "no two free TCP ports between 20000 and 32767";
        return false;
    }
    // hardware_concurrency may return 0; std::max with 1 keeps the node at one CPU or more.
    std::ofstream(conf) << "ClusterName=mireldafarm\n"
                        << "SlurmctldHost=" << cluster.node << "(127.0.0.1)\n"
                        << "SlurmUser=root\nSlurmdUser=root\n"
                        << "SlurmctldPort=" << ports << "\nSlurmdPort=" << ports + 1 << "\n"
                        << "AuthType=auth/munge\nCredType=cred/munge\n"
                        << "AuthInfo=socket=" << socket.string() << "\n"
                        << "StateSaveLocation=" << (folder / "state").string() << "\n"
                        << "SlurmdSpoolDir=" << (folder / "spool").string() << "\n"
                        << "SlurmctldPidFile=" << (folder / "slurmctld.pid").string() << "\n"
                        << "SlurmdPidFile=" << (folder / "slurmd.pid").string() << "\n"
                        << "SlurmctldLogFile=" << (folder / "slurmctld.log").string() << "\n"
                        << "SlurmdLogFile=" << (folder / "slurmd.log").string() << "\n"
                        << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
                        << "SelectType=select/cons_tres\nSelectTypeParameters=CR_CPU\n"
                        << "JobAcctGatherType=jobacct_gather/none\nAccountingStorageType=accounting_storage/none\n"
                        << "JobCompType=jobcomp/none\nMpiDefault=none\nSwitchType=switch/none\n"
                        << "ReturnToService=2\n"
                        << "NodeName=" << cluster.node << " NodeAddr=127.0.0.1 CPUs="
                        << std::max(1u, std::thread::hardware_concurrency()) << " State=UNKNOWN\n"
                        << "PartitionName=farm Nodes=" << cluster.node << " Default=YES MaxTime=INFINITE State=UP\n";

    cluster.munged = spawn({"munged", "--foreground", "--key-file=" + key.string(), "--socket=" + socket.string(),
                            "--pid-file=" + (folder / "munge" / "munged.pid").string(),
                            "--log-file=" + (folder / "munged.log").string(),
                            "--seed-file=" + (folder / "munge" / "seed").string()},
                           folder / "munged.log", conf.string());
    // Waits for munged's socket before starting the Slurm daemons. If munged exits or 30 s pass,
    // the start fails with the log tails, and everything is stopped.
    const auto mungeDeadline = Clock::now() + std::chrono::seconds(30);
    while (!unixSocketAnswers(socket.string())) {
        if (ended(cluster.munged) || Clock::now() > mungeDeadline) {
            error = "munged did not take connections on " + socket.string() + logEnds(cluster);
            stopSlurmCluster(cluster);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    cluster.slurmctld = spawn({"slurmctld", "-D", "-f", conf.string()}, folder / "slurmctld.log", conf.string());
    cluster.slurmd = spawn({"slurmd", "-D", "-N", cluster.node, "-f", conf.string()}, folder / "slurmd.log",
                           conf.string());
    const std::string sinfo = cluster.environment + " sinfo --noheader --Node --format=%T";
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    std::string state;
    // Polls every 200 ms for up to 90 s. Any output other than exactly "idle", including empty
    // output from a failing sinfo, keeps the wait going.
    while ((state = trimmed(runCommand(sinfo).output)) != "idle") {
        if (ended(cluster.slurmctld) || ended(cluster.slurmd) || Clock::now() > deadline) {
            error = "the node did not become idle (sinfo: \"" + state + "\")" + logEnds(cluster);
            stopSlurmCluster(cluster);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

void stopSlurmCluster(SlurmCluster& cluster)
{
    // scancel and squeue are only run when both Slurm daemons have pids. jobsLeft treats a failing
    // squeue as no jobs, so a dead controller ends the loop at once instead of holding it for 60
    // s.
    if (cluster.slurmctld > 0 && cluster.slurmd > 0) {
        // Jobs outlive slurmd: cancel them and wait until none is left.
        runCommand(cluster.environment + " scancel --user=" + std::to_string(getuid()));
        const auto jobsLeft = [&cluster] {
            const CommandRun run = runCommand(cluster.environment + " squeue --noheader --format=%i");
            return run.exitCode == 0 && !trimmed(run.output).empty();
        };
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (jobsLeft() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Stops the daemons in the reverse of the start order, with munged last.
    stop(cluster.slurmd);
    stop(cluster.slurmctld);
    stop(cluster.munged);
    // A record that was never given a folder removes nothing, and errors from the removal are
    // ignored.
    if (!cluster.folder.empty()) {
        std::error_code ignored;
        fs::remove_all(cluster.folder, ignored);
    }
}
