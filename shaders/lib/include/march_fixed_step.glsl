// march(id, sid): the two-parameter form of the march family (march.glsl): no exit
// test, and every step is min(s.x, 8e-3).
// Needs MARCH_EPSILON, the hit threshold, defined before this file is included,
// and sid defined or declared before the line that instantiates the macro.
#include "march.glsl"
#undef march
#define march(id, sid) march_family(id, sid, false, min(s.x, 8e-3))
