#pragma once

#include <filesystem>
#include <string>

// A folder of the test program's own, "<temp>/mirelda-<what>-<pid>", made on
// first use and removed with all it holds when the program ends, whether its
// tests passed or failed (it goes with the program's static objects, so also
// after a failed assertion; only a crash or a kill leaves it).
std::filesystem::path scratchFolder(const std::string& what);

// Where no runtime folder is set (XDG_RUNTIME_DIR), the audio libraries make
// one of their own under /tmp (PulseAudio's, which ALSA's configuration
// loads when it is installed): this sets it, for the calling process and
// the programs it starts, to a scratch folder of the test's. Returns it.
std::filesystem::path useScratchRuntimeFolder();
