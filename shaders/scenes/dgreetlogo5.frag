#version 130
// dgreetlogo5: a greeting logo, a face of circles: head, two ears, a snout cut
// out of the head with two nostrils in it, two eye holes with pupils.
// dear: the ear shape, a lens widest at x.x = 0 that closes towards the sides.
void dcircle(in vec2 x, out float d);

void dear(in vec2 x, out float d)
{
    d = abs(2. * x.y) - .95 + smoothstep(0., .5, min(abs(x.x), 1.)) + .5 * abs(x.x);
}

void dgreetlogo5(in vec2 x, out float d)
{
    float da;

    // Head of radius 0.4.
    dcircle(2.5 * x, d);
    d /= 2.5;

    // Ears centred at (0.4, 0.26) and (-0.4, 0.26).
    dear(vec2(2. * x.x - .8, 5. * x.y - 1.3), da);
    d = min(d, da / 10.);
    dear(vec2(2. * x.x + .8, 5. * x.y - 1.3), da);
    d = min(d, da / 10.);

    // Snout: radius 1/6 at (0, -1/12), cut out.
    dcircle(6. * x + vec2(0., .5), da);
    d = max(d, -da / 6.);

    // Nostrils: radius 1/24 at (-+0.0625, -1/12).
    dcircle(24. * x + vec2(1.5, 2.), da);
    d = min(d, da / 24.);
    dcircle(24. * x + vec2(-1.5, 2.), da);
    d = min(d, da / 24.);

    // Eye holes: radius 1/16 at (-+0.21875, 0.15625), cut out.
    dcircle(16. * x + vec2(3.5, -2.5), da);
    d = max(d, -da / 16.);
    dcircle(16. * x + vec2(-3.5, -2.5), da);
    d = max(d, -da / 16.);

    // Pupils: radius 1/24 at (-+5/24, 3.5/24).
    dcircle(24. * x + vec2(5., -3.5), da);
    d = min(d, da / 24.);
    dcircle(24. * x + vec2(-5., -3.5), da);
    d = min(d, da / 24.);
}
