#include "tests/support/run_program.h"

#include "tests/support/command_run.h"
#include "tests/support/scratch.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void drain(int fd, std::string& into)
{
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0)
        into.append(buffer, size_t(n));
}

} // namespace

RunningProgram startMirelda(const std::vector<std::string>& args, const std::vector<std::string>& setEnv,
                            const std::vector<std::string>& unsetEnv)
{
    // The run's audio libraries keep their runtime files in a folder of the
    // test's, unless one is set already.
    useScratchRuntimeFolder();
    int outPipe[2], errPipe[2];
    // A pipe failure gives a RunningProgram with pid -1, which finishMirelda returns at once for.
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        // Names are unset before the settings are put, so a name in both lists ends up set.
        for (const std::string& name : unsetEnv)
            unsetenv(name.c_str());
        for (const std::string& setting : setEnv)
            putenv(const_cast<char*>(setting.c_str()));
        std::vector<char*> argv;
        std::string executable = MIRELDA_EXECUTABLE;
        argv.push_back(executable.data());
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(executable.c_str(), argv.data());
        _exit(127);
    }
    // With the parent's write ends closed, a read returns end of file once the child and whatever
    // inherited its output have closed theirs.
    close(outPipe[1]);
    close(errPipe[1]);
    return {pid, outPipe[0], errPipe[0]};
}

ProgramRun finishMirelda(RunningProgram& program)
{
    ProgramRun run;
    if (program.pid < 0)
        return run;
    pollfd fds[2] = {{program.outFd, POLLIN, 0}, {program.errFd, POLLIN, 0}};
    int open = 2;
    // Both pipes are polled together, so a child filling one is not blocked while the other is
    // read. A read that adds nothing, at end of file or on error, closes that pipe.
    while (open > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            std::string& into = i == 0 ? run.out : run.err;
            size_t before = into.size();
            drain(fds[i].fd, into);
            if (into.size() == before) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(program.pid, &status, 0);
    // A child ended by a signal gives -1; program is reset so its pid and descriptors are not used
    // again.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    program = RunningProgram{};
    return run;
}

ProgramRun runMirelda(const std::vector<std::string>& args, const std::vector<std::string>& setEnv,
                      const std::vector<std::string>& unsetEnv)
{
    RunningProgram program = startMirelda(args, setEnv, unsetEnv);
    return finishMirelda(program);
}

std::string writeStandInSynthesizer(const std::filesystem::path& file)
{
    // Each channel, between -0.3 and 0.3, is stored as a 16-bit value split into low and high
    // bytes: 0 maps to 32767, written as 255 and 127, each divided by 255.
    std::ofstream(file) << "#version 130\n"
                           "uniform float iSampleRate, iBlockOffset, iTexSize, iSequenceWidth;\n"
                           "uniform sampler2D iSequence;\n"
                           "void main() {\n"
                           "    float t = (iBlockOffset + gl_FragCoord.x + gl_FragCoord.y * iTexSize) / iSampleRate;\n"
                           "    vec2 s = .3 * vec2(sin(1234. * t), cos(1234. * t));\n"
                           "    vec2 v = floor((.5 + .5 * s) * 65535.);\n"
                           "    gl_FragColor = vec4(mod(v.x, 256.), floor(v.x / 256.), mod(v.y, 256.), floor(v.y / 256.)) / 255.;\n"
                           "}\n";
    return "MIRELDA_SYNTH_FILE=" + file.string();
}

std::vector<uint8_t> fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string frameName(int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame%06d.bmp", number);
    return name;
}

std::string shellOutput(const std::string& command)
{
    return runCommand(command).output;
}
