// march(id, sid, exit, step): defines the ray marcher
//     id(out vec3 x, in vec3 o, inout float d, in vec3 dir, in int N, out int i, out vec2 s)
// over the distance function sid(in vec3 x, out vec2 s). For i from 0 while i < N it
// evaluates s at x = o + d*dir, returns on a hit (s.x < MARCH_EPSILON) or when the
// expression exit holds, and otherwise advances d by the expression step. exit and
// step may use x, s and the row's globals. On return i < N means a hit or an exit,
// i = N that the steps ran out (d is then one step beyond the last point).
// march_family(id, sid, exit, step) is the same marcher under a second name, for
// the forms that fix some of the arguments (march_fixed_step.glsl).
// Needs MARCH_EPSILON, the hit threshold, defined before this file is included,
// and sid defined or declared before the line that instantiates the macro.
#ifndef MARCH_EPSILON
#error define MARCH_EPSILON (the hit threshold) before including march.glsl
#endif
#define march_family(id, sid, exit, step) \
void id(out vec3 x, in vec3 o, inout float d, in vec3 dir, in int N, out int i, out vec2 s) \
{ \
    for(i = 0; i < N; ++i) \
    { \
        x = o + d * dir; \
        sid(x, s); \
        if(s.x < MARCH_EPSILON) return; \
        if(exit) return; \
        d += step; \
    } \
}
#define march(id, sid, exit, step) march_family(id, sid, exit, step)
