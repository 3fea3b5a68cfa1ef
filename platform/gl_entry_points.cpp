#include "platform/gl_entry_points.h"

#include "platform/console.h"
#include "platform/demo_window.h"

#include <cstdio>
#include <cstring>

GlEntryPoints gl;
GlReleaseEntryPoints glRelease;

const char* const glEntryPointNames[] = {
#define MIRELDA_GL_NAME(type, name) #name,
    MIRELDA_GL_ENTRY_POINTS(MIRELDA_GL_NAME)
#undef MIRELDA_GL_NAME
};
const int glEntryPointCount = sizeof(glEntryPointNames) / sizeof(glEntryPointNames[0]);

namespace {

void* entryPoint(const char* name)
{
    void* address = lookUpGlEntryPoint(name);
    if (!address) {
        printMessage("\nmirelda: the OpenGL driver lacks %s; the show needs OpenGL 2.0 with framebuffer objects.\n",
                     name);
        leaveDemo(1);
    }
    return address;
}

const char* glText(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// The leading "major.minor" of a version string ("4.5 (Compatibility
// Profile) Mesa 22.3.6", "1.30 NVIDIA"), as major * 100 + minor (minor
// read as written, so GL 3.0 is 300 and GLSL 1.30 is 130); 0 when unreadable.
// OpenGL ES names itself first ("OpenGL ES 3.0 (WebGL 2.0)", "OpenGL ES
// GLSL ES 3.00"): ES 3.0 has what the show needs of GL 3.0, GLSL ES 3.00 of
// GLSL 1.30.
int versionNumber(const char* text)
{
    for (const char* prefix : {"OpenGL ES ", "GLSL ES "})
        if (std::strncmp(text, prefix, std::strlen(prefix)) == 0)
            text += std::strlen(prefix);
    int major = 0, minor = 0;
    if (std::sscanf(text, "%d.%d", &major, &minor) != 2 || major < 0 || minor < 0)
        return 0;
    return major * 100 + minor;
}

} // namespace

void loadGlEntryPoints()
{
    const char* version = glText(GL_VERSION);
    const char* shadingVersion = glText(GL_SHADING_LANGUAGE_VERSION);
    printMessage("OpenGL version %s", version);
    printMessage("GLSL version   %s", shadingVersion);
    // Framebuffer objects and "#version 130" rows: OpenGL 3.0 with GLSL 1.30.
    if (versionNumber(version) < 300 || versionNumber(shadingVersion) < 130) {
        printMessage("\n");
        printError("mirelda: OpenGL %s with GLSL %s found; the show needs OpenGL 3.0 with GLSL 1.30 or newer\n",
                   *version ? version : "(no version)", *shadingVersion ? shadingVersion : "(none)");
        leaveDemo(1);
    }
#define MIRELDA_GL_LOAD(type, name) gl.name = reinterpret_cast<type>(entryPoint(#name));
    MIRELDA_GL_ENTRY_POINTS(MIRELDA_GL_LOAD)
#undef MIRELDA_GL_LOAD
    glRelease.glDetachShader = reinterpret_cast<PFNGLDETACHSHADERPROC>(lookUpGlEntryPoint("glDetachShader"));
    glRelease.glDeleteShader = reinterpret_cast<PFNGLDELETESHADERPROC>(lookUpGlEntryPoint("glDeleteShader"));
    glRelease.glDeleteProgram = reinterpret_cast<PFNGLDELETEPROGRAMPROC>(lookUpGlEntryPoint("glDeleteProgram"));
    glRelease.glDeleteFramebuffers =
        reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(lookUpGlEntryPoint("glDeleteFramebuffers"));
}
