// dhexagonpattern: a hexagonal tiling of the plane. ind is the centre of the
// hexagon that contains p (in p's coordinates); d is 1 at the centre and 0 on the
// hexagon's border (2 exactly on a lattice point of the skewed grid). The hexagon
// around the origin has vertical sides at x = +-0.833 and corners at (0, +-1).
// Needs nothing.
void dhexagonpattern(in vec2 p, out float d, out vec2 ind)
{
    vec2 q = vec2(1.2 * p.x, p.y + .6 * p.x);
    vec2 qi = floor(q), qf = fract(q);
    float v = mod(qi.x + qi.y, 3.);
    float ca = step(1., v), cb = step(2., v);
    vec2 ma = step(qf.xy, qf.yx);
    d = dot(ma, 1. - qf.yx + ca * (qf.x + qf.y - 1.) + cb * (qf.yx - 2. * qf.xy));
    ind = qi + ca - cb * ma;
    ind.x = ind.x / 1.2;
    ind.y = ind.y - .6 * ind.x;
}
