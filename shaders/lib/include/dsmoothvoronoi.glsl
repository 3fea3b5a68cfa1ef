// dsmoothvoronoi: a smoothed distance (at most 1) from x to the borders of the
// Voronoi cell it lies in, and that cell's feature point z. Every lattice cell k
// has the feature point k + rand(k) on its diagonal; the borders are the
// bisectors between the nearest feature point and its neighbours, joined with
// smoothmin of width sm.
// Needs rand and smoothmin (defined or declared before this text).
void dsmoothvoronoi(in vec2 x, in float sm, out float d, out vec2 z)
{
    vec2 y = floor(x), p, pf = vec2(0.), o;
    float r, l, df = 10., ret = 1.;

    // The nearest feature point; the first one found wins a tie.
    for(int i = -1; i <= 1; ++i)
        for(int j = -1; j <= 1; ++j)
        {
            p = y + vec2(float(i), float(j));
            rand(p, r);
            p += r;
            l = length(x - p);
            if(l < df)
            {
                df = l;
                pf = p;
            }
        }

    // Distances to the bisectors between it and every other feature point.
    for(int i = -1; i <= 1; ++i)
        for(int j = -1; j <= 1; ++j)
        {
            p = y + vec2(float(i), float(j));
            rand(p, r);
            p += r;
            o = p - pf;
            if(dot(o, o) == 0.) continue;
            l = length(.5 * o - dot(x - pf, o) / dot(o, o) * o);
            smoothmin(ret, l, sm, ret);
        }

    d = ret;
    z = pf;
}
