#version 130
// dboxvantrel: the logo cube of the scene "Logo Vantrel", scaled by size (its
// half-edge is 0.2 * size). Ten boxes are cut through it, so that it shows a
// different stencil figure from each axis. The result is (distance, material):
// material 1 is the cube's body, material 2 a face that a cut made.
void dbox3(in vec3 x, in vec3 b, out float d);

// The cuts, in the order they are made: centre and half extents, in the units
// of a cube of half-edge 0.2. A half extent of 0.3 runs through the whole cube.
// Cuts 8 and 9 are mirrored across y = 0, cut 10 across x = 0.
const vec3 cutCentre[10] = vec3[10](
    vec3(.1, 0., 0.), vec3(.05, 0., .1), vec3(0., 0., 0.), vec3(-.05, 0., -.1), vec3(-.1, 0., .1),
    vec3(0., 0., -.04), vec3(0., 0., .1),
    vec3(0., .05, 0.), vec3(.06, .1, 0.), vec3(.119, 0., 0.));
const vec3 cutExtent[10] = vec3[10](
    vec3(.02, .3, .12), vec3(.07, .3, .02), vec3(.02, .3, .1), vec3(.07, .3, .02), vec3(.02, .3, .02),
    vec3(.3, .02, .08), vec3(.3, .02, .02),
    vec3(.1, .03, .3), vec3(.08, .021, .3), vec3(.021, .08, .3));

void dboxvantrel(in vec3 x, in float size, out vec2 sdf)
{
    vec3 p = x / size;
    dbox3(p, vec3(.2), sdf.x);
    sdf.y = 1.;

    for(int k = 0; k < 10; ++k)
    {
        vec3 q = p;
        if(k == 7 || k == 8) q.y = abs(q.y);
        if(k == 9) q.x = abs(q.x);
        float d;
        dbox3(q - cutCentre[k], cutExtent[k], d);
        sdf.x = max(-d, sdf.x);
        // Where the cut now bounds the shape, its face is material 2 for good.
        sdf.y = mix(sdf.y, 2., step(d, sdf.x));
    }

    sdf.x *= size;
}
