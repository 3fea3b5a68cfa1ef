#version 130
// dcirclesegment: unsigned distance to the arc of radius R between the angles p0
// and p1 (in either order). Outside the arc's angular range it is the distance to
// the nearer end point on the unit circle.
void dcirclesegment(in vec2 x, in float R, in float p0, in float p1, out float d)
{
    const float pi = 3.14159265;
    float p = atan(x.y, x.x);
    float hi = max(p0, p1), lo = min(p0, p1);
    if((lo < p && p < hi) || (lo < p + 2. * pi && p + 2. * pi < hi) || (lo < p - 2. * pi && p - 2. * pi < hi))
        d = abs(length(x) - R);
    else
        d = min(length(x - vec2(cos(p0), sin(p0))), length(x - vec2(cos(p1), sin(p1))));
}
