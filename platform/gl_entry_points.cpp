#include "platform/gl_entry_points.h"

#include "platform/console.h"
#include "platform/demo_window.h"

#include <SDL2/SDL.h>

GlEntryPoints gl;

const char* const glEntryPointNames[] = {
#define MIRELDA_GL_NAME(type, name) #name,
    MIRELDA_GL_ENTRY_POINTS(MIRELDA_GL_NAME)
#undef MIRELDA_GL_NAME
};
const int glEntryPointCount = sizeof(glEntryPointNames) / sizeof(glEntryPointNames[0]);

namespace {

void* entryPoint(const char* name)
{
    void* address = SDL_GL_GetProcAddress(name);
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

} // namespace

void loadGlEntryPoints()
{
    printMessage("OpenGL version %s", glText(GL_VERSION));
    printMessage("GLSL version   %s", glText(GL_SHADING_LANGUAGE_VERSION));
#define MIRELDA_GL_LOAD(type, name) gl.name = reinterpret_cast<type>(entryPoint(#name));
    MIRELDA_GL_ENTRY_POINTS(MIRELDA_GL_LOAD)
#undef MIRELDA_GL_LOAD
}
