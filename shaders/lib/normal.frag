// normal(in vec3 x, out vec3 n, in float dx): the normal family instance over
// scene(in vec3 x, out vec2 s), which the linking program defines.
void scene(in vec3 x, out vec2 s);

#include "include/normal.glsl"
normal(normal, scene)
