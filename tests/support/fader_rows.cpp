/*
 * Builds three GLSL sources as strings during static initialisation, then points the first shader
 * row of chosen programs at them. Each timeline scene's program gets the scene source, the
 * post-process and text overlay programs get the copying pass, and the final output program gets
 * the source that adds fader and dial sums.
 */
#include "tests/support/fader_rows.h"

#include "gpu/shader_tables.h"

#include <string>

namespace {

// Emits eight declarations, prefix0 through prefix7, one per line; for "iDial" that is uniform
// float iDial0; through uniform float iDial7;.
std::string declarations(const char* prefix)
{
    std::string text;
    for (int k = 0; k < 8; ++k)
        text += "uniform float " + std::string(prefix) + std::to_string(k) + ";\n";
    return text;
}

// Starts from the literal 0. so that every name can be prefixed by " + "; for "iFader" this gives
// 0. + iFader0 + iFader1 + ... + iFader7.
std::string sum(const char* prefix)
{
    std::string text = "0.";
    for (int k = 0; k < 8; ++k)
        text += " + " + std::string(prefix) + std::to_string(k);
    return text;
}

const std::string sceneSource = "#version 130\nuniform float iTime;\nuniform vec2 iResolution;\n" +
                                declarations("iFader") + "void main()\n{\n    gl_FragColor = vec4(" + sum("iFader") +
                                ", iTime, iResolution.x, 1.);\n}\n";
// Samples iChannel0 at the fragment position divided by the resolution, so each output pixel reads
// the matching point of its input.
const std::string passSource = "#version 130\nuniform sampler2D iChannel0;\nuniform vec2 iResolution;\n"
                               "void main()\n{\n    gl_FragColor = texture(iChannel0, gl_FragCoord.xy / iResolution);\n}\n";
const std::string finalSource = "#version 130\nuniform sampler2D iChannel0;\nuniform vec2 iResolution;\n" +
                                declarations("iFader") + declarations("iDial") +
                                "void main()\n{\n    gl_FragColor = texture(iChannel0, gl_FragCoord.xy / iResolution) + "
                                "vec4(" + sum("iFader") + ", " + sum("iDial") + ", 0., 0.);\n}\n";

// A program's main row is the first it attaches.
void replaceMainRow(int program, const std::string& source)
{
    // Only the first attached row is swapped, and any further rows of the program stay as they
    // are.
    shaderTable[programTable[program].shaderRows[0]].source = source.c_str();
}

} // namespace

void useFaderStandInRows()
{
    for (const TimelineScene& scene : timeline)
        replaceMainRow(scene.program, sceneSource);
    replaceMainRow(postProcessProgram, passSource);
    replaceMainRow(textOverlayProgram, passSource);
    replaceMainRow(finalOutputProgram, finalSource);
}
