// dlinesegment: unsigned distance to the segment from p1 to p2. A segment whose
// ends coincide is the point p1 (the projection would divide zero by zero).
// Needs nothing.
void dlinesegment(in vec2 x, in vec2 p1, in vec2 p2, out float d)
{
    vec2 v = p2 - p1;
    float vv = dot(v, v);
    float t = vv > 0. ? clamp(dot(x - p1, v) / vv, 0., 1.) : 0.;
    d = length(x - mix(p1, p2, t));
}
