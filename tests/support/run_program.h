#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int exitCode = -1; // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs the show's executable with `args`, with the environment changed by
// `setEnv` ("NAME=value") and `unsetEnv` (names), and waits for it.
ProgramRun runMirelda(const std::vector<std::string>& args, const std::vector<std::string>& setEnv = {},
                      const std::vector<std::string>& unsetEnv = {});
