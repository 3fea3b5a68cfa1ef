#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ProgramRun {
    int exitCode = -1; // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// The show's executable while it runs, with the read ends of its output.
struct RunningProgram {
    int pid = -1;
    int outFd = -1;
    int errFd = -1;
};

// Starts the show's executable as runMirelda does, without waiting for it.
RunningProgram startMirelda(const std::vector<std::string>& args, const std::vector<std::string>& setEnv = {},
                            const std::vector<std::string>& unsetEnv = {});
// Reads the program's output until it ends and waits for it.
ProgramRun finishMirelda(RunningProgram& program);

// Runs the show's executable with `args`, with the environment changed by
// `setEnv` ("NAME=value") and `unsetEnv` (names), and waits for it.
ProgramRun runMirelda(const std::vector<std::string>& args, const std::vector<std::string>& setEnv = {},
                      const std::vector<std::string>& unsetEnv = {});

// Writes a quick test tone to `file`, a stand-in for the synthesizer (which
// takes minutes for the whole song on a software renderer) with the same
// uniforms and output encoding, and returns the environment entry
// ("MIRELDA_SYNTH_FILE=...") that makes the show render it instead.
std::string writeStandInSynthesizer(const std::filesystem::path& file);

// The whole content of `file` (empty when it cannot be read).
std::vector<uint8_t> fileBytes(const std::filesystem::path& file);

// The name of recorded frame `number`: "frame000001.bmp" for 1.
std::string frameName(int number);

// Runs `command` in the shell and returns what it printed on standard output
// and standard error.
std::string shellOutput(const std::string& command);
