#version 130
// Exact distance to the borders of the Voronoi cells around one control point
// per lattice cell, at the offset hash22 of the cell.

// hash22: a 2D-to-2D hash without sine, the cell's control point offset in [0, 1)^2.
void hash22(in vec2 a, out vec2 b)
{
    vec3 p3 = fract(a.xyx * vec3(.1031, .1030, .0973));
    p3 += dot(p3, p3.yzx + 33.33);
    b = fract((p3.xx + p3.yz) * p3.zy);
}

void dist(in vec2 a, in vec2 b, out float d)
{
    d = length(b - a);
}

// The control point nearest to x among the 3 x 3 cells around it; the first one
// found wins a tie.
void nearest_controlpoint(in vec2 x, out vec2 p)
{
    vec2 y = floor(x), cell, q;
    float dmin = 1e5, d;
    p = vec2(0.);
    for(int i = -1; i <= 1; ++i)
        for(int j = -1; j <= 1; ++j)
        {
            cell = y + vec2(float(i), float(j));
            hash22(cell, q);
            q += cell;
            dist(x, q, d);
            if(d < dmin)
            {
                dmin = d;
                p = q;
            }
        }
}

// d: distance from x to the nearest bisector between x's control point p and
// the control points of the 24 cells around p's cell; control_distance: half the
// distance from p to the nearest of those points.
void dvoronoi(in vec2 x, out float d, out vec2 p, out float control_distance)
{
    vec2 y, cell, dp, o;
    float l;
    nearest_controlpoint(x, p);
    y = floor(p);
    d = 1e4;
    control_distance = 1e4;
    for(int i = -2; i <= 2; ++i)
        for(int j = -2; j <= 2; ++j)
        {
            if(i == 0 && j == 0) continue;
            cell = y + vec2(float(i), float(j));
            hash22(cell, dp);
            dp += cell;
            o = p - dp;
            l = length(o);
            d = min(d, abs(.5 * l - dot(x - dp, o) / l));
            control_distance = min(control_distance, .5 * l);
        }
}
