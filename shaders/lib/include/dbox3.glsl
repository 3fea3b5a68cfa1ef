// dbox3: exact signed distance to the box with half extents b, centred at the origin.
// Needs nothing.
void dbox3(in vec3 x, in vec3 b, out float d)
{
    vec3 q = abs(x) - b;
    d = length(max(q, 0.)) + min(max(q.x, max(q.y, q.z)), 0.);
}
