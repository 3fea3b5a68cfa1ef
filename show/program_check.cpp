/*
 * Collects the programs that a span of show time is drawn with, and checks that each one linked,
 * so that output written to a file is never drawn with a broken program.
 */
#include "show/program_check.h"

#include "gpu/shader_tables.h"
#include "platform/console.h"
#include "show/frame_pipeline.h"

#include <cstdio>

std::vector<int> programsDrawnBetween(double first, double last)
{
    std::vector<int> programs;
    // Scenes from the one at `first` to the one at `last`, both included; if `first` falls in a
    // later scene than `last`, only the three passes are returned.
    for (int scene = sceneAt(first); scene <= sceneAt(last); ++scene)
        programs.push_back(timeline[scene].program);
    programs.insert(programs.end(), {postProcessProgram, textOverlayProgram, finalOutputProgram});
    return programs;
}

bool programsLinked(const std::vector<int>& programs, const char* what)
{
    bool linked = true;
    // Keeps going after a failure, so every program that did not link gets its own line.
    for (int program : programs)
        if (programTable[program].status != 1) {
            printError("mirelda: %s: program %d (%s) failed to compile or link; its log is above\n", what,
                       program, programSources[program].name);
            linked = false;
        }
    return linked;
}
