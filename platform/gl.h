#pragma once

// OpenGL 1.1 declarations (called directly) and the function-pointer types of
// the later entry points, which are obtained by name (platform/gl_entry_points.h).
#if defined(__EMSCRIPTEN__)
// The browser build draws with WebGL2 (OpenGL ES 3.0): its header has the
// calls and the function-pointer types of the table. The few desktop calls
// the program makes directly that ES lacks (the immediate-mode quad,
// glDrawBuffer) are declared here and provided by the web backend
// (platform/web/web_gl.cpp); glReadPixels goes through the backend too,
// since WebGL reads an RGBA target back as RGBA only, and so does glFinish,
// which returns at once in a browser (so the loading bar's pacing would not
// see what its frames cost).
#include <GLES3/gl3.h>
#define GL_QUADS 0x0007
// The desktop headers' names for the calling convention, which the layers
// above spell their own pointer types with.
#ifndef APIENTRY
#define APIENTRY GL_APIENTRY
#endif
#ifndef APIENTRYP
#define APIENTRYP APIENTRY*
#endif
extern "C" {
void glBegin(GLenum mode);
void glVertex3f(GLfloat x, GLfloat y, GLfloat z);
void glEnd(void);
void glDrawBuffer(GLenum buffer);
}
void readPixelsAnyFormat(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels);
#define glReadPixels readPixelsAnyFormat
void finishByReadBack();
#define glFinish finishByReadBack
#else
#if defined(_WIN32) && !defined(APIENTRY)
// Windows' GL header needs these two of <windows.h>; the header itself, with
// its many macros, stays out of the layers above.
#define APIENTRY __stdcall
#define WINGDIAPI __declspec(dllimport)
#define MIRELDA_GL_WINDOWS_PRELUDE
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#ifdef MIRELDA_GL_WINDOWS_PRELUDE
#undef MIRELDA_GL_WINDOWS_PRELUDE
#undef APIENTRY
#undef WINGDIAPI
// glext.h spells APIENTRYP with APIENTRY; the pointer types written with it
// keep the calling convention without it.
#undef APIENTRYP
#define APIENTRYP __stdcall *
#endif
#endif
