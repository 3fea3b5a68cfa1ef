#include "show/loading_sequence.h"

#include "audio/playback.h"
#include "audio/soundtrack.h"
#include "gpu/font_texture.h"
#include "gpu/shader_reload.h"
#include "gpu/shader_tables.h"
#include "platform/console.h"
#include "platform/demo_window.h"
#include "platform/gl_entry_points.h"
#include "platform/interrupts.h"
#include "platform/midi_input.h"
#include "platform/show_status.h"
#include "show/frame_pipeline.h"
#include "show/recording.h"

#include <algorithm>
#include <chrono>

bool loadingBarShown = true;
LoadingBarStats loadingBarStats;

namespace {

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the pacing knows between two units of work.
struct BarPacing {
    double mark = 0.0;           // when the last unit's bookkeeping ended
    double frameCost = 0.0;      // what the last bar frame cost
    double workSinceFrame = 0.0; // work done since that frame
};
BarPacing pacing;

// The loading bar's own program, linked first so that progress can be shown
// at once. A failed link is reported here and again with the others.
void linkLoadingBar()
{
    ProgramEntry& bar = programTable[loadingBarProgram];
    printMessage("++++ Creating Loading bar.\n");
    linkProgram(bar);
    if (bar.status != 1)
        printMessage("    Linker Error. Log:\n%s\n\n", bar.log);
    printMessage("++++ Loading bar created.\n");
}

} // namespace

double (*loadingClock)() = steadySeconds;

bool loadingBarFrameDue(double lastFrameCost, double workSinceFrame, bool firstOrLast)
{
    return firstOrLast || lastFrameCost <= std::max(workSinceFrame, cheapBarFrameSeconds);
}

void renderLoadingBar()
{
    const ProgramEntry& bar = programTable[loadingBarProgram];
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, screenWidth, screenHeight);
    glClear(GL_COLOR_BUFFER_BIT);
    // A bar whose program did not link draws nothing on the cleared screen.
    if (bar.status != 1)
        return;
    gl.glUseProgram(bar.handle);
    gl.glUniform2f(uniformLocation(bar, loadingBarPass::iResolution), float(screenWidth), float(screenHeight));
    gl.glUniform1f(uniformLocation(bar, loadingBarPass::iProgress), loadingProgress);
    drawPassQuad();
}

void drawLoadingBar()
{
    renderLoadingBar();
    reportShowStatus(ShowPhase::loading, loadingProgress, 0.0, nullptr);
    if (pumpMessages() == 0)
        leaveDemo(0);
    gl.glUseProgram(0);
}

void finishLoadingUnit(bool firstOrLast)
{
    const double unitEnd = loadingClock();
    const double work = unitEnd - pacing.mark;
    pacing.workSinceFrame += work;
    loadingBarStats.workSeconds += work;

    if (loadingBarShown && loadingBarFrameDue(pacing.frameCost, pacing.workSinceFrame, firstOrLast)) {
        drawLoadingBar();
        // The frame's whole cost, not just queueing it, so that the next
        // decision compares like with like.
        glFinish();
        const double frameEnd = loadingClock();
        pacing.frameCost = frameEnd - unitEnd;
        pacing.workSinceFrame = 0.0;
        pacing.mark = frameEnd;
        loadingBarStats.framesDrawn += 1;
        loadingBarStats.barSeconds += pacing.frameCost;
        return;
    }
    // The target and viewport a bar frame leaves behind: the show's first
    // frame relies on the full window viewport after the soundtrack's blocks.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, screenWidth, screenHeight);
    pumpMessagesWithoutFrame();
    pacing.mark = unitEnd;
    loadingBarStats.framesSkipped += 1;
}

void runLoadingSequence(bool withSoundtrack, bool showPlays)
{
    constexpr float unit = 1.0f / 290.0f;
    pacing = BarPacing{};
    pacing.mark = loadingClock();
    loadingBarStats = LoadingBarStats{};

    linkLoadingBar();
    createScreenTarget();
    finishLoadingUnit(true);

    // Every row in table order; the bar's own rows are compiled already.
    for (ShaderEntry& row : shaderTable) {
        compileShader(row);
        loadingProgress += unit;
        finishLoadingUnit(false);
    }
    for (const ShaderEntry& row : shaderTable)
        if (row.status != 1)
            printMessage("    Compiler Error. Log:\n%s\n\n", row.log);

    // Every program, the bar's again: from here on it draws with the new one.
    const uint32_t firstBar = programTable[loadingBarProgram].handle;
    for (ProgramEntry& program : programTable) {
        linkProgram(program);
        loadingProgress += unit;
        finishLoadingUnit(false);
    }
    for (const ProgramEntry& program : programTable)
        if (program.status != 1)
            printMessage("    Linker Error. Log:\n%s\n\n", program.log);
    for (const ProgramEntry& program : programTable) {
        printUndeclaredUniforms(program);
        printUnboundUniforms(program);
    }
    // What only linking used goes: the bar's first program, and the rows'
    // objects unless rows are edited live (and linked again while the show
    // runs).
    if (glRelease.glDeleteProgram && firstBar != 0 && firstBar != programTable[loadingBarProgram].handle)
        glRelease.glDeleteProgram(firstBar);
    if (!rowsReadFromFolder())
        releaseShaderRows();

    uploadFontTexture();
    loadingProgress = float(double(loadingProgress) + 0.025);
    finishLoadingUnit(!withSoundtrack);

    if (withSoundtrack) {
        setupSoundtrack();
        finishLoadingUnit(false);
        for (int block = 0; block < blockCount; ++block) {
            renderSoundtrackBlock(block);
            finishLoadingUnit(block == blockCount - 1);
        }
        releaseSoundtrackRenderer();
    }
    gl.glUseProgram(0);
    if (!showPlays)
        return;
    if (withSoundtrack)
        openAudioOutput();
    openMidiDevices();
}

bool writeLoadingBarStill(float progress, const char* fileName, std::string& error)
{
    linkLoadingBar();
    loadingProgress = progress;
    renderLoadingBar();
    gl.glUseProgram(0);
    return writeFrameBitmap(fileName, &error) == 1;
}
