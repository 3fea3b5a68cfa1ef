// march_clear(id, sid, exit, step, limit, clear, clearAhead): the marcher of
// march.glsl, with the same results, for a step expression that is
// min(s.x, limit) wherever s.x >= limit, and two conservative tests that let it
// leave out distance evaluations whose outcome is known:
//     clear       holds at x only if sid(x) gives s.x >= limit there and exit
//                 does not hold;
//     clearAhead  holds at x (ray direction dir) only if clear holds at every
//                 point of the ray from x on.
// At a clear point the march would neither stop nor take any step but limit,
// so the leading clear points are stepped over without evaluating sid; once
// clearAhead holds, only the last of the N points is evaluated, for the x and
// s the march returns. d grows by the same float additions, in the same order,
// as in the plain march, so x, s, d and i come out bit for bit the same.
// Each part is its own loop: a software rasterizer that runs both sides of a
// branch for a whole group of pixels still leaves a loop as soon as none of
// the group's pixels is in it.
// Needs march.glsl (included here) and MARCH_EPSILON defined before it.
#include "march.glsl"
#define march_clear(id, sid, exit, step, limit, clear, clearAhead) \
void id(out vec3 x, in vec3 o, inout float d, in vec3 dir, in int N, out int i, out vec2 s) \
{ \
    for(i = 0; i < N - 1; ++i) \
    { \
        x = o + d * dir; \
        if(!(clear)) break; \
        d += limit; \
    } \
    bool ahead = false; \
    for(; i < N; ++i) \
    { \
        x = o + d * dir; \
        sid(x, s); \
        if(s.x < MARCH_EPSILON) return; \
        if(exit) return; \
        d += step; \
        if(clearAhead) \
        { \
            ahead = true; \
            ++i; \
            break; \
        } \
    } \
    for(; ahead && i < N - 1; ++i) d += limit; \
    if(ahead && i < N) \
    { \
        x = o + d * dir; \
        sid(x, s); \
        d += limit; \
        i = N; \
    } \
}
