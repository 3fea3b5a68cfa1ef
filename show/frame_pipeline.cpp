#include "show/frame_pipeline.h"

#include "gpu/screen_target.h"

#include "audio/demo_clock.h"
#include "gpu/shader_reload.h"
#include "gpu/shader_tables.h"
#include "platform/demo_settings.h"
#include "platform/demo_window.h"
#include "platform/gl_entry_points.h"
#include "platform/midi_input.h"

#include <cctype>
#include <initializer_list>
#include <utility>

namespace {

constexpr const char* faderNames[8] = {"iFader0", "iFader1", "iFader2", "iFader3",
                                       "iFader4", "iFader5", "iFader6", "iFader7"};

constexpr bool bindsAll(int program, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (!programBinds(program, name))
            return false;
    return true;
}

constexpr bool bindsFaders(int program)
{
    for (const char* name : faderNames)
        if (!programBinds(program, name))
            return false;
    return true;
}

// What the passes below set must be bound by the programs that draw them.
template <int scene>
constexpr bool sceneProgramBindsWhatTheScenePassSets()
{
    constexpr int program = timeline[scene].program;
    static_assert(programBinds(program, "iTime"), "a program of the timeline binds no iTime in programs.txt");
    static_assert(programBinds(program, "iResolution"),
                  "a program of the timeline binds no iResolution in programs.txt");
    static_assert(bindsFaders(program), "a program of the timeline binds not all of iFader0..7 in programs.txt");
    return true;
}

template <int... scenes>
constexpr bool everySceneProgramBindsWhatTheScenePassSets(std::integer_sequence<int, scenes...>)
{
    return (sceneProgramBindsWhatTheScenePassSets<scenes>() && ...);
}

static_assert(everySceneProgramBindsWhatTheScenePassSets(std::make_integer_sequence<int, sceneCount>()));
static_assert(timeline[0].startTime == 0.0, "the first scene starts at 0");
static_assert(bindsAll(postProcessProgram, {"iResolution", "iFSAA", "iChannel0", "iTime"}),
              "the post-process program binds not every uniform the post-process pass sets (programs.txt)");
static_assert(bindsAll(textOverlayProgram, {"iResolution", "iFontWidth", "iTime", "iChannel0", "iFont", "iFSAA"}),
              "the text overlay program binds not every uniform the overlay pass sets (programs.txt)");
static_assert(bindsAll(finalOutputProgram,
                       {"iShowDebugInfo", "iResolution", "iFontWidth", "iTime", "iChannel0", "iFont"}),
              "the final output program binds not every uniform the final pass sets (programs.txt)");

} // namespace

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

void setResolution(const ProgramEntry& program)
{
    gl.glUniform2f(uniformLocation(program, "iResolution"), static_cast<float>(screenWidth),
                   static_cast<float>(screenHeight));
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

const char* const dialNames[8] = {"iDial0", "iDial1", "iDial2", "iDial3", "iDial4", "iDial5", "iDial6", "iDial7"};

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
        setFloat(sceneProgram, "iTime", t - scene.startTime);
        setResolution(sceneProgram);
        for (int k = 0; k < 8; ++k)
            setFloat(sceneProgram, faderNames[k], faderValues[k]);
        drawPassQuad();
    }

    // The screen passes get the show time.
    const ProgramEntry& post = programTable[postProcessProgram];
    gl.glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer[1]);
    if (useProgram(post)) {
        setResolution(post);
        setFloat(post, "iFSAA", demoSettings.fsaa);
        setInt(post, "iChannel0", 0);
        setFloat(post, "iTime", t);
        bindTexture(GL_TEXTURE0, screenTexture[0]);
        drawPassQuad();
    }

    const ProgramEntry& overlay = programTable[textOverlayProgram];
    gl.glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer[0]);
    if (useProgram(overlay)) {
        setResolution(overlay);
        setFloat(overlay, "iFontWidth", 26.0);
        setFloat(overlay, "iTime", t);
        setInt(overlay, "iChannel0", 0);
        setInt(overlay, "iFont", 1);
        setFloat(overlay, "iFSAA", demoSettings.fsaa);
        bindTexture(GL_TEXTURE0, screenTexture[1]);
        bindTexture(GL_TEXTURE1, fontTexture);
        drawPassQuad();
    }

    const ProgramEntry& final = programTable[finalOutputProgram];
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (useProgram(final)) {
        setInt(final, "iShowDebugInfo", showDebugInfo);
        setResolution(final);
        setFloat(final, "iFontWidth", 26.0);
        setFloat(final, "iTime", t);
        setInt(final, "iChannel0", 0);
        setInt(final, "iFont", 1);
        // The debug view shows the controllers' faders; the scenes never see them.
        for (int k = 0; k < 8; ++k) {
            setFloat(final, faderNames[k], midiFader(k));
            setFloat(final, dialNames[k], midiDial(k));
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
        running = pumpMessages();
    }
    return running;
}
