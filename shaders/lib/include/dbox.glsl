// dbox: exact signed distance to the rectangle with half extents b, centred at the origin.
// Needs nothing.
void dbox(in vec2 x, in vec2 b, out float d)
{
    vec2 q = abs(x) - b;
    d = length(max(q, 0.)) + min(max(q.x, q.y), 0.);
}
