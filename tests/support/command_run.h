#pragma once

#include <filesystem>
#include <string>

// A shell command run by the tests, its standard output and error together.
struct CommandRun {
    int exitCode; // -1 when it could not run or ended by a signal
    std::string output;
};

CommandRun runCommand(const std::string& command);

// `path` in single quotes, for a shell command line.
std::string quoted(const std::filesystem::path& path);

// The whole text of `file` (empty when it cannot be read).
std::string readText(const std::filesystem::path& file);
