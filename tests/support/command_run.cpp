/*
 * Runs a shell command through popen with its standard error folded into the same pipe, and
 * collects everything it prints along with its exit code. It also wraps a path in single quotes
 * for a command line, and reads a whole file into a string.
 */
#include "tests/support/command_run.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

CommandRun runCommand(const std::string& command)
{
    CommandRun result{-1, {}};
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    const int status = pclose(pipe);
    // pclose hands back a wait status, and only a normal exit yields a code. Ending by a signal
    // maps to -1, the same value as a popen that failed.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const std::filesystem::path& path)
{
    std::string text(1, '\'');
    text += path.string();
    text += '\'';
    return text;
}

std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
