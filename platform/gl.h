#pragma once

// OpenGL 1.1 declarations (called directly) and the function-pointer types of
// the later entry points, which are obtained by name (platform/gl_entry_points.h).
#include <GL/gl.h>
#include <GL/glext.h>
