// normal(o, t): defines o(in vec3 x, out vec3 n, in float dx), the surface normal
// of the distance function t(in vec3 x, out vec2 s) at x from forward differences
// of step dx (four evaluations of t).
// Needs t defined or declared before the line that instantiates the macro.
#define normal(o, t) \
void o(in vec3 x, out vec3 n, in float dx) \
{ \
    vec2 sx, sy, sz, s; \
    t(x + dx * vec3(1., 0., 0.), sx); \
    t(x + dx * vec3(0., 1., 0.), sy); \
    t(x + dx * vec3(0., 0., 1.), sz); \
    t(x, s); \
    n = normalize(vec3(sx.x, sy.x, sz.x) - s.x); \
}
