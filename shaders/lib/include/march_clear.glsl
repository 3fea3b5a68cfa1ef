// march_clear(id, sid, exit, step, limit, clear, clearAhead): the marcher of
// march.glsl, with the same results, for a step expression that is
// min(s.x, limit) wherever s.x >= limit and an exit expression of x alone, and
// two conservative tests that let it leave out distance evaluations whose
// outcome is known:
//     clear       holds at x only if sid(x) gives s.x >= limit there;
//     clearAhead  holds at x (ray direction dir) only if clear holds at every
//                 point of the ray from x on.
// At a clear point the march cannot stop on a hit, and unless it leaves by the
// exit test it takes the step limit: the leading clear points are stepped over
// without evaluating sid, and once clearAhead holds, only the point where the
// march ends (by the exit test or as the last of the N points) is evaluated,
// for the s it returns. d grows by the same float additions, in the same
// order, as in the plain march, so x, s, d and i come out bit for bit the same.
// Each part is its own loop: a software rasterizer that runs every branch for a
// whole group of pixels still leaves a loop as soon as none of the group's
// pixels is in it.
// Needs MARCH_EPSILON, the hit threshold, defined before this file is included.
#ifndef MARCH_EPSILON
#error define MARCH_EPSILON (the hit threshold) before including march_clear.glsl
#endif
#define march_clear(id, sid, exit, step, limit, clear, clearAhead) \
void id(out vec3 x, in vec3 o, inout float d, in vec3 dir, in int N, out int i, out vec2 s) \
{ \
    for(i = 0; i < N - 1; ++i) \
    { \
        x = o + d * dir; \
        if(!(clear) || (exit)) break; \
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
    for(; ahead && i < N - 1; ++i) \
    { \
        x = o + d * dir; \
        if(exit) break; \
        d += limit; \
    } \
    if(ahead && i < N) \
    { \
        x = o + d * dir; \
        sid(x, s); \
        if(!(exit)) \
        { \
            d += limit; \
            i = N; \
        } \
    } \
}
