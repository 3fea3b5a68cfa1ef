#version 130
// dgreetlogo4: the greeting logo "Dawkis", slanted block lettering given as a
// point list: 92 slanted and horizontal segments in six closed loops, none
// vertical. Inside is decided by the even-odd rule: a point is inside when an
// odd number of segments passes at or above it at its abscissa. The outline
// spans [-0.5, 0.5] x [-0.145, 0.145], drawn at its own size.
void dlinesegment(in vec2 x, in vec2 p1, in vec2 p2, out float d);

// npts1 and path1: the outline, generated from data/greetlogo4_lettering.txt.
#include "generated/greetlogo4_lettering.glsl"

void dgreetlogo4(in vec2 x, out float d)
{
    vec2 p1, p2, k, e;
    float ret = 1., n = 0., beta, alpha, ds;
    for(int i = 0; i < npts1; i += 4)
    {
        p1 = vec2(path1[i], path1[i + 1]);
        p2 = vec2(path1[i + 2], path1[i + 3]);
        k = x - p1;
        e = p2 - p1;
        if(e.x != 0.)
        {
            beta = k.x / e.x;
            // The height of the segment's line above x at x's abscissa.
            alpha = e.y * k.x / e.x - k.y;
            if(beta >= 0. && beta <= 1. && alpha >= 0.) n += 1.;
        }
        dlinesegment(x, p1, p2, ds);
        ret = min(ret, ds);
    }
    if(mod(n, 2.) == 1.) ret = -ret;
    d = ret;
}
