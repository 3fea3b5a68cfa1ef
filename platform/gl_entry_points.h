#pragma once

#include "platform/gl.h"

// Every GL entry point later than OpenGL 1.1 that the show calls, in the order
// in which they are obtained by name.
#define MIRELDA_GL_ENTRY_POINTS(X)                              \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                    \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)          \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                      \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)            \
    X(PFNGLCREATESHADERPROC, glCreateShader)                    \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                  \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                    \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                  \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                    \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                      \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                        \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)        \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                          \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                          \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)              \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)              \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)    \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                  \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                          \
    X(PFNGLGETACTIVEUNIFORMPROC, glGetActiveUniform)

struct GlEntryPoints {
#define MIRELDA_GL_MEMBER(type, name) type name = nullptr;
    MIRELDA_GL_ENTRY_POINTS(MIRELDA_GL_MEMBER)
#undef MIRELDA_GL_MEMBER
};

// The table, filled once by loadGlEntryPoints; the rest of the program calls
// through it, e.g. gl.glUseProgram(program).
extern GlEntryPoints gl;

// The calls that let go of GL objects, which the table above does not hold:
// obtained by name after it. One the driver lacks stays null, and what it
// would release is kept.
struct GlReleaseEntryPoints {
    PFNGLDETACHSHADERPROC glDetachShader = nullptr;
    PFNGLDELETESHADERPROC glDeleteShader = nullptr;
    PFNGLDELETEPROGRAMPROC glDeleteProgram = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC glDeleteFramebuffers = nullptr;
};
extern GlReleaseEntryPoints glRelease;

// The names of the table's entries, in loading order.
extern const char* const glEntryPointNames[];
extern const int glEntryPointCount;

// Prints the GL and GLSL versions (without line breaks) and fills `gl`.
// Needs a current context. Ends the process with a clear message when an
// entry point is missing, since nothing could be drawn without it.
void loadGlEntryPoints();
