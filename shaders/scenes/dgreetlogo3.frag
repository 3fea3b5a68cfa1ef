#version 130
// dgreetlogo3: a greeting logo of 14 bars and two hexagon rings: the segments
// and the two hexagons (circumradius 0.1) are joined and then stroked, so the
// segments become bars of half-width 0.035 and the hexagons hollow rings. The
// distance stays in the units of the scaled point q.
void dlinesegment(in vec2 x, in vec2 p1, in vec2 p2, out float d);
void dpolygon(in vec2 x, in float N, out float d);
void stroke(in float d0, in float s, out float d);

void dgreetlogo3(in vec2 x, out float d)
{
    vec2 q = 1.2 * (x + vec2(.1, 0.));
    float u, da;
    dlinesegment(q, vec2(-.65, .05), vec2(-.5, .05), u);
    dlinesegment(q, vec2(-.5, .05), vec2(-.2, -.49), da);
    u = min(u, da);
    dlinesegment(q, vec2(-.2, -.49), vec2(0., -.49), da);
    u = min(u, da);
    dlinesegment(q, vec2(0., -.49), vec2(-.27, 0.), da);
    u = min(u, da);
    dlinesegment(q, vec2(-.07, 0.), vec2(-.27, 0.), da);
    u = min(u, da);
    dlinesegment(q, vec2(.2, -.49), vec2(-.07, 0.), da);
    u = min(u, da);
    dlinesegment(q, vec2(.4, -.49), vec2(.13, 0.), da);
    u = min(u, da);
    dlinesegment(q, vec2(.4, -.49), vec2(.2, -.49), da);
    u = min(u, da);
    dlinesegment(q, vec2(.33, 0.), vec2(.13, 0.), da);
    u = min(u, da);
    dlinesegment(q, vec2(.33, 0.), vec2(.51, -.33), da);
    u = min(u, da);
    dlinesegment(q, vec2(.6, -.15), vec2(.51, -.33), da);
    u = min(u, da);
    dlinesegment(q, vec2(.53, 0.), vec2(.6, -.15), da);
    u = min(u, da);
    dlinesegment(q, vec2(.7, 0.), vec2(.53, 0.), da);
    u = min(u, da);
    dlinesegment(q, vec2(.7, 0.), vec2(.68, -.04), da);
    u = min(u, da);

    // The hexagons, centred at q = (-0.3, -0.65) and (0.5, -0.65).
    dpolygon(5. * (q + vec2(.3, .65)), 6., da);
    u = min(u, da / 5.);
    dpolygon(5. * (q + vec2(-.5, .65)), 6., da);
    u = min(u, da / 5.);

    stroke(u, .035, d);
}
