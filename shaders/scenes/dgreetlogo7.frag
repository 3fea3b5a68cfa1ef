#version 130
// dgreetlogo7: a greeting logo, a figure in a dress beside a glass: a
// triangular dress with a cut below the shoulders, a round head, legs,
// shoulders and arms as bars; a cocktail glass with stem, foot, liquid and a
// garnish of a stick and two cherries.
void dtriangle(in vec2 p, in vec2 p0, in vec2 p1, in vec2 p2, out float dst);
void dlinesegment(in vec2 x, in vec2 p1, in vec2 p2, out float d);
void dcircle(in vec2 x, out float d);
void stroke(in float d0, in float s, out float d);

void dgreetlogo7(in vec2 x, out float d)
{
    float da;

    // Dress, with the segment below the shoulders cut out.
    dtriangle(x, vec2(-.1, -.3), vec2(.5, -.3), vec2(.2, .6), d);
    dlinesegment(x, vec2(-.1, .325), vec2(.5, .325), da);
    stroke(da, .06, da);
    d = max(d, -da);

    // Head: the dress is cut away within radius 1.5/7 of its centre (that
    // cut's value in units of 1/7), then the head of radius 1/7 is added.
    float h;
    dcircle(7. * (x - vec2(.2, .5)), h);
    d = max(d, .5 - h);
    d = min(d, h / 7.);

    // Legs.
    dlinesegment(x, vec2(.125, -.3), vec2(.125, -.6), da);
    stroke(da, .06, da);
    d = min(d, da);
    dlinesegment(x, vec2(.275, -.3), vec2(.275, -.6), da);
    stroke(da, .06, da);
    d = min(d, da);

    // Shoulders.
    dlinesegment(x, vec2(.05, .25), vec2(.35, .25), da);
    stroke(da, .085, da);
    d = min(d, da);

    // Arms.
    dlinesegment(x, vec2(.385, .25), vec2(.5, -.1), da);
    stroke(da, .055, da);
    d = min(d, da);
    dlinesegment(x, vec2(.017, .25), vec2(-.1, -.1), da);
    stroke(da, .055, da);
    d = min(d, da);

    // Glass: the outline of the bowl, the stem, the filled foot and liquid.
    dtriangle(x, vec2(-.6, .3), vec2(-.4, .1), vec2(-.2, .3), da);
    stroke(da, .0125, da);
    d = min(d, da);
    dlinesegment(x, vec2(-.4, .15), vec2(-.4, -.1), da);
    stroke(da, .0125, da);
    d = min(d, da);
    dtriangle(x, vec2(-.5, -.15), vec2(-.3, -.15), vec2(-.4, -.1), da);
    d = min(d, da);
    dtriangle(x, vec2(-.55, .25), vec2(-.4, .1), vec2(-.25, .25), da);
    d = min(d, da);

    // Garnish: a stick and two cherries of radius 1/24.
    dlinesegment(x, vec2(-.4, .1), vec2(-.2, .5), da);
    stroke(da, .01, da);
    d = min(d, da);
    dcircle(24. * (x - vec2(-.3, .3)), da);
    d = min(d, da / 24.);
    dcircle(24. * (x - vec2(-.25, .4)), da);
    d = min(d, da / 24.);
}
