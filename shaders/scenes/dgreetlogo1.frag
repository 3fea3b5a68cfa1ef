#version 130
// dgreetlogo1: the greeting logo "SLiME", square block lettering given as a
// point list: 52 horizontal and vertical segments in six closed loops.
// Inside is decided by the even-odd rule: a point is inside when an odd number
// of segments passes at or above it at its abscissa. Vertical segments never
// count. The outline spans [-0.5, 0.5] x [-0.145, 0.145] and is drawn 1/0.7
// times as large.
void dlinesegment(in vec2 x, in vec2 p1, in vec2 p2, out float d);

// npts and path: the outline, generated from data/greetlogo1_lettering.txt.
#include "generated/greetlogo1_lettering.glsl"

void dgreetlogo1(in vec2 x, out float d)
{
    vec2 q = .7 * x, p1, p2, k, e;
    float ret = 1., n = 0., beta, alpha, ds;
    for(int i = 0; i < npts; i += 4)
    {
        p1 = vec2(path[i], path[i + 1]);
        p2 = vec2(path[i + 2], path[i + 3]);
        k = q - p1;
        e = p2 - p1;
        if(e.x != 0.)
        {
            beta = k.x / e.x;
            // The height of the segment's line above q at q's abscissa.
            alpha = e.y * k.x / e.x - k.y;
            if(beta >= 0. && beta <= 1. && alpha >= 0.) n += 1.;
        }
        dlinesegment(q, p1, p2, ds);
        ret = min(ret, ds);
    }
    if(mod(n, 2.) == 1.) ret = -ret;
    d = ret / .7;
}
