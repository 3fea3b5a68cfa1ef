#pragma once

// OpenGL 1.1 declarations (called directly) and the function-pointer types of
// the later entry points, which are obtained by name (platform/gl_entry_points.h).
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
