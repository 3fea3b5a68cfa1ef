#version 130
// addprogressbar: draws a bar of half-size `dimensions`, centred at the origin
// of uv, over col: white lines along its top and bottom edges and a white fill
// from the left end to the fraction `progress` of its length.
uniform vec2 iResolution;

// Anti-aliased coverage of a 2D distance, 1.5 pixels either side of the border
// (smoothstep(w, -w, d) with the edges in increasing order).
#define sm(d) smoothstep(-1.5 / iResolution.y, 1.5 / iResolution.y, -(d))

const vec3 c = vec3(1., 0., -1.);

void dbox(in vec2 x, in vec2 b, out float d);

void addprogressbar(in vec2 uv, inout vec3 col, in vec2 dimensions, in float progress)
{
    float d;
    dbox(uv, dimensions, d);
    d = abs(d - .001) - .001;
    if(abs(uv.y) <= dimensions.y - dimensions.y / 20.) d = 1.;
    col = mix(col, c.xxx, sm(d));

    // The fill runs from x = -w to x = (2 progress - 1) w.
    float w = dimensions.x - dimensions.y / 20.;
    dbox(uv + (1. - progress) * w * c.xy, vec2(progress * w, .8 * dimensions.y), d);
    col = mix(col, c.xxx, sm(d));
}
