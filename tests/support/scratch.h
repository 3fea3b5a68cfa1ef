#pragma once

#include <filesystem>
#include <string>

// A folder of the test program's own, "<temp>/mirelda-<what>-<pid>", made on
// first use and removed with all it holds when the program ends, whether its
// tests passed or failed (it goes with the program's static objects, so also
// after a failed assertion; only a crash or a kill leaves it).
std::filesystem::path scratchFolder(const std::string& what);
