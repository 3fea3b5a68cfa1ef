#version 130
// dgreetlogo2: a greeting logo from five boxes. The rectangle A with the notch
// B taken out of its top edge and the slot K cut through it, above a cross of
// the bar E and the bar F. Starting from -1 caps the distance at 1.
void dbox(in vec2 x, in vec2 b, out float d);

void dgreetlogo2(in vec2 x, out float d)
{
    vec2 q = x + vec2(0., .1);
    float m = -1., da;
    dbox(q - vec2(0., .35), vec2(.4, .35), da);
    m = max(m, -da);
    dbox(q - vec2(0., .7), vec2(.2, .2), da);
    m = min(m, da);
    dbox(q - vec2(0., .25), vec2(.2, .05), da);
    m = min(m, da);
    dbox(q - vec2(0., -.2), vec2(.1, .4), da);
    m = max(m, -da);
    dbox(q - vec2(0., -.2), vec2(.4, .1), da);
    m = max(m, -da);
    d = -m;
}
