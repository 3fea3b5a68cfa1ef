#version 130
// dgreetlogo8: a greeting logo, four columns on a bar, the second one tall.
// The distance stays in the units of the scaled point q.
void dbox(in vec2 x, in vec2 b, out float d);

void dgreetlogo8(in vec2 x, out float d)
{
    vec2 q = 1.2 * x;
    float da;
    dbox(q - vec2(0., -.3), vec2(.6, .1), d);
    dbox(q - vec2(-.5, 0.), vec2(.1, .25), da);
    d = min(d, da);
    dbox(q - vec2(1. / 6., 0.), vec2(.1, .25), da);
    d = min(d, da);
    dbox(q - vec2(.5, 0.), vec2(.1, .25), da);
    d = min(d, da);
    dbox(q - vec2(-1. / 6., .25), vec2(.1, .5), da);
    d = min(d, da);
}
