/*
 * Builds the show's GPU programs and soundtrack at startup while keeping a progress bar on screen.
 * The loading bar program is linked and the off-screen target created first, so drawLoadingBar can
 * run between every later step; each compile, link, the font upload and each soundtrack block
 * advance or redraw the bar through the shared loadingProgress. Failure logs are printed after
 * each whole stage rather than per step.
 */
#include "host/loading_sequence.h"

#include "audio/playback.h"
#include "audio/soundtrack.h"
#include "host/console.h"
#include "host/demo_window.h"
#include "host/font_texture.h"
#include "host/frame_pipeline.h"
#include "host/gl_entry_points.h"
#include "host/midi_input.h"
#include "host/shader_tables.h"

float loadingProgress = 0.0f;

void drawLoadingBar()
{
    const ProgramEntry& bar = programTable[loadingBarProgram];
    // Drawn straight into the window's framebuffer, not the off-screen target, and cleared first.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, screenWidth, screenHeight);
    glClear(GL_COLOR_BUFFER_BIT);
    gl.glUseProgram(bar.handle);
    // The bar's bindings are set by position: the first takes the screen size, the second the
    // progress.
    gl.glUniform2f(bar.uniforms[0].location, float(screenWidth), float(screenHeight));
    gl.glUniform1f(bar.uniforms[1].location, loadingProgress);
    drawQuad();
    pumpMessages();
    gl.glUseProgram(0);
}

void runLoadingSequence(bool withSoundtrack, bool withAudioOutput)
{
    // Every compile and every link advance the bar by this same step.
    constexpr float unit = 1.0f / 290.0f;
    ProgramEntry& bar = programTable[loadingBarProgram];

    printMessage("++++ Creating Loading bar.\n");
    linkProgram(bar);
    if (bar.status != 1)
        printMessage("    Linker Error. Log:\n%s\n\n", bar.log);
    printMessage("++++ Loading bar created.\n");
    createScreenTarget();
    drawLoadingBar();

    for (ShaderEntry& row : shaderTable) {
        compileShader(row);
        loadingProgress += unit;
        drawLoadingBar();
    }
    for (const ShaderEntry& row : shaderTable)
        if (row.status != 1)
            printMessage("    Compiler Error. Log:\n%s\n\n", row.log);

    for (ProgramEntry& program : programTable) {
        linkProgram(program);
        loadingProgress += unit;
        drawLoadingBar();
    }
    for (const ProgramEntry& program : programTable)
        if (program.status != 1)
            printMessage("    Linker Error. Log:\n%s\n\n", program.log);

    uploadFontTexture();
    loadingProgress = float(double(loadingProgress) + 0.025);
    drawLoadingBar();

    if (withSoundtrack) {
        setupSoundtrack();
        drawLoadingBar();
        for (int block = 0; block < blockCount; ++block) {
            renderSoundtrackBlock(block);
            drawLoadingBar();
        }
    }
    gl.glUseProgram(0);
    // Audio output opens only after the whole soundtrack has been rendered, and only when one was.
    if (withSoundtrack && withAudioOutput)
        openAudioOutput();
    openMidiDevices();
}
