#include "show/frame_pipeline.h"

#include "gpu/screen_target.h"

#include "audio/demo_clock.h"
#include "gpu/shader_reload.h"
#include "gpu/shader_tables.h"
#include "platform/demo_settings.h"
#include "platform/demo_window.h"
#include "platform/gl_entry_points.h"
#include "platform/midi_input.h"
#include "platform/show_status.h"

#include <cctype>

// What each pass sets, and that the programs it draws with bind it, is
// checked by the table generator (tools/embed_shaders.cpp), which names the
// line of programs.txt; the passes set uniforms by the names it generates.
static_assert(timeline[0].startTime == 0.0, "the first scene starts at 0");

double faderValues[8] = {};
bool drawInStrips = false;

void drawPassQuad()
{
    if (drawInStrips)
        drawQuadInStrips(screenWidth, screenHeight, 1 << 16);
    else
        drawQuad();
}

int sceneAt(double t)
{
    for (int scene = 0; scene + 1 < sceneCount; ++scene)
        if (t < timeline[scene + 1].startTime)
            return scene;
    return sceneCount - 1;
}

int sceneNamed(std::string_view name)
{
    for (int scene = 0; scene < sceneCount; ++scene) {
        const std::string_view candidate = timeline[scene].name;
        bool same = candidate.size() == name.size();
        for (size_t i = 0; same && i < name.size(); ++i)
            same = std::tolower(static_cast<unsigned char>(candidate[i])) ==
                   std::tolower(static_cast<unsigned char>(name[i]));
        if (same)
            return scene;
    }
    return -1;
}

namespace {

void setFloat(const ProgramEntry& program, const char* name, double value)
{
    gl.glUniform1f(uniformLocation(program, name), static_cast<float>(value));
}

void setInt(const ProgramEntry& program, const char* name, int value)
{
    gl.glUniform1i(uniformLocation(program, name), value);
}

void setResolution(const ProgramEntry& program, const char* name)
{
    gl.glUniform2f(uniformLocation(program, name), static_cast<float>(screenWidth), static_cast<float>(screenHeight));
}

void bindTexture(GLenum unit, uint32_t texture)
{
    gl.glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

// Makes `program` current when it linked. One that did not draws nothing:
// its pass is left out, and the target keeps what it held, instead of being
// drawn by whatever program was current before (GL keeps that one when asked
// to use an unlinked program).
bool useProgram(const ProgramEntry& program)
{
    if (program.status != 1) {
        gl.glUseProgram(0);
        return false;
    }
    gl.glUseProgram(program.handle);
    return true;
}

} // namespace

bool renderFrame()
{
    const double t = currentTime;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer[0]);
    if (t > endTime)
        return false;

    // Scene pass: the scene's own time, from its start.
    const TimelineScene& scene = timeline[sceneAt(t)];
    const ProgramEntry& sceneProgram = programTable[scene.program];
    if (useProgram(sceneProgram)) {
        setFloat(sceneProgram, scenePass::iTime, t - scene.startTime);
        setResolution(sceneProgram, scenePass::iResolution);
        for (int k = 0; k < 8; ++k)
            setFloat(sceneProgram, scenePass::iFader[k], faderValues[k]);
        drawPassQuad();
    }

    // The screen passes get the show time.
    const ProgramEntry& post = programTable[postProcessProgram];
    gl.glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer[1]);
    if (useProgram(post)) {
        setResolution(post, postProcessPass::iResolution);
        setFloat(post, postProcessPass::iFSAA, demoSettings.fsaa);
        setInt(post, postProcessPass::iChannel0, 0);
        setFloat(post, postProcessPass::iTime, t);
        bindTexture(GL_TEXTURE0, screenTexture[0]);
        drawPassQuad();
    }

    const ProgramEntry& overlay = programTable[textOverlayProgram];
    gl.glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer[0]);
    if (useProgram(overlay)) {
        setResolution(overlay, textOverlayPass::iResolution);
        setFloat(overlay, textOverlayPass::iFontWidth, 26.0);
        setFloat(overlay, textOverlayPass::iTime, t);
        setInt(overlay, textOverlayPass::iChannel0, 0);
        setInt(overlay, textOverlayPass::iFont, 1);
        setFloat(overlay, textOverlayPass::iFSAA, demoSettings.fsaa);
        bindTexture(GL_TEXTURE0, screenTexture[1]);
        bindTexture(GL_TEXTURE1, fontTexture);
        drawPassQuad();
    }

    const ProgramEntry& final = programTable[finalOutputProgram];
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (useProgram(final)) {
        setInt(final, finalOutputPass::iShowDebugInfo, showDebugInfo);
        setResolution(final, finalOutputPass::iResolution);
        setFloat(final, finalOutputPass::iFontWidth, 26.0);
        setFloat(final, finalOutputPass::iTime, t);
        setInt(final, finalOutputPass::iChannel0, 0);
        setInt(final, finalOutputPass::iFont, 1);
        // The debug view shows the controllers' faders; the scenes never see them.
        for (int k = 0; k < 8; ++k) {
            setFloat(final, finalOutputPass::iFader[k], midiFader(k));
            setFloat(final, finalOutputPass::iDial[k], midiDial(k));
        }
        bindTexture(GL_TEXTURE0, screenTexture[0]);
        bindTexture(GL_TEXTURE1, fontTexture);
        drawPassQuad();
    }

    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

int runMainLoop()
{
    int running = pumpMessages();
    while (running != 0) {
        reloadChangedRows();
        currentTime = readDemoClock();
        if (!renderFrame())
            leaveDemo(0);
        reportShowStatus(paused ? ShowPhase::paused : ShowPhase::show, 1.0, currentTime,
                         timeline[sceneAt(currentTime)].name);
        running = pumpMessages();
    }
    return running;
}
