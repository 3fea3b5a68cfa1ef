/*
 * Runs the cross objdump on an executable and keeps its listing: each "DLL Name: " line gives an
 * imported DLL, upper-cased so it compares against systemDlls, and isConsoleProgram searches the
 * same text for the subsystem line.
 */
#include "tests/windows/support/pe_imports.h"

#include "tests/support/command_run.h"

#include <cctype>
#include <sstream>

const std::set<std::string> systemDlls = {"GDI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL", "OPENGL32.DLL", "USER32.DLL",
                                          "WINMM.DLL"};

PeHeaders readPeHeaders(const std::filesystem::path& executable)
{
    PeHeaders headers;
    const CommandRun run = runCommand("x86_64-w64-mingw32-objdump -p " + quoted(executable));
    if (run.exitCode != 0)
        return headers;
    headers.text = run.output;
    std::istringstream lines(headers.text);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("DLL Name: ");
        if (at == std::string::npos)
            continue;
        // 10 is the length of "DLL Name: ", so the rest of the line is the name; upper-casing
        // makes "kernel32.dll" and "KERNEL32.DLL" one entry of the set.
        std::string name = line.substr(at + 10);
        for (char& c : name)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        headers.importedDlls.insert(name);
    }
    return headers;
}

bool isConsoleProgram(const PeHeaders& headers)
{
    return headers.text.find("Subsystem\t\t00000003\t(Windows CUI)") != std::string::npos;
}
