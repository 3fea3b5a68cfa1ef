#pragma once

// What a Windows executable's headers say (x86_64-w64-mingw32-objdump -p),
// for the checks that it runs on any Windows as one file.

#include <filesystem>
#include <set>
#include <string>

struct PeHeaders {
    std::string text; // objdump's listing; empty when objdump is missing or failed
    std::set<std::string> importedDlls; // upper case, "KERNEL32.DLL"
};

PeHeaders readPeHeaders(const std::filesystem::path& executable);

// The DLLs every Windows has that the show may import.
extern const std::set<std::string> systemDlls;

// True when the headers say it is a console program, whose lines reach the
// console it was started from.
bool isConsoleProgram(const PeHeaders& headers);
