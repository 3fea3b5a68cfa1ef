#version 130
// dgreetlogo6: a greeting logo, a figure of rotated boxes (legs, torso, a
// narrow bar, hands) and a circle for the head, thickened near its centre and
// thinned outwards by a bias; the distance is capped at 1.
void rot(in float phi, out mat2 m);
void dbox(in vec2 x, in vec2 b, out float d);
void dcircle(in vec2 x, out float d);

void dgreetlogo6(in vec2 x, out float d)
{
    mat2 m;
    rot(.3, m);
    // v * m turns v counter-clockwise, m * v clockwise.
    vec2 q = (1.1 * x) * m;
    q.x *= 1.1;
    q += vec2(-.05, .2);

    float u, da;

    // Left leg.
    dbox(q - vec2(-.35, -.35), vec2(.1, .05), u);
    dbox(q - vec2(-.3, -.25), vec2(.05, .15), da);
    u = min(u, da);
    dbox(q - vec2(-.2, -.15), vec2(.1, .05), da);
    u = min(u, da);
    dbox(q - vec2(-.15, -.05), vec2(.05, .15), da);
    u = min(u, da);

    // Right leg.
    dbox(q - vec2(.65, .35), vec2(.05, .15), da);
    u = min(u, da);

    // Torso.
    rot(.2, m);
    dbox(m * (q - vec2(.25, .15)), vec2(.45, .05), da);
    u = min(u, da);
    dbox(m * (q - vec2(-.15, .35)), vec2(.45, .05), da);
    u = min(u, da);
    rot(.39269908, m);
    dbox(m * (q - vec2(0., .25)), vec2(.1, .15), da);
    u = min(u, da);

    // Narrow bar.
    dbox(m * (q - vec2(.1, 0.)), vec2(.025, .1), da);
    u = min(u, da);

    // Left hand.
    rot(.3, m);
    dbox(m * (q - vec2(.235, .535)), vec2(.035, .15), da);
    u = min(u, da);
    dbox(m * (q - vec2(.225, .7)), vec2(.075, .025), da);
    u = min(u, da);

    // Right hand.
    rot(-.2, m);
    dbox(m * (q - vec2(-.585, .2)), vec2(.0375, .1), da);
    u = min(u, da);

    // Head of radius 1/6.
    dcircle(6. * (q - vec2(-.15, .58)), da);
    u = min(u, da / 6.);

    float e = u - .05 * (abs(q.x) + abs(q.y) - .2);
    d = min(1., e);
}
