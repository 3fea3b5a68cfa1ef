#version 130
// addwindow: draws a window of half-size `dimensions`, centred at the origin of
// uv, over col: a soft shadow, a background that fades from the colour beneath
// at the top to a dark red over grey at the bottom, white lines along the top
// and bottom edges and a close box with a cross in the top right corner.
uniform vec2 iResolution;

// Anti-aliased coverage of a 2D distance, 1.5 pixels either side of the border
// (smoothstep(w, -w, d) with the edges in increasing order).
#define sm(d) smoothstep(-1.5 / iResolution.y, 1.5 / iResolution.y, -(d))

const vec3 c = vec3(1., 0., -1.);

void dbox(in vec2 x, in vec2 b, out float d);
void dlinesegment(in vec2 x, in vec2 p1, in vec2 p2, out float d);
void stroke(in float d0, in float s, out float d);

void addwindow(in vec2 uv, inout vec3 col, in vec2 dimensions)
{
    float d, da;
    dbox(uv, dimensions, d);

    vec3 g = length(col) / sqrt(3.) * c.xxx,
        r = .2 * vec3(.46, .07, .1),
        bg = mix(mix(col, r, .2), mix(g, r, .8), clamp(.5 - .5 * uv.y / dimensions.y, 0., 1.));

    // Shadow, then the window.
    col = mix(col, .1 * g, sm(d / 8.));
    col = mix(col, bg, sm(d));

    // White lines along the top and bottom edges, turning down the sides for 0.01.
    da = abs(d - .002) - .002;
    if(abs(uv.y) <= dimensions.y - .01) da = 1.;
    col = mix(col, c.xxx, sm(da));

    // The close box: a white square in a white outline, with a black cross.
    dbox(uv - (dimensions - .04 * c.xx), .015 * c.xx, d);
    col = mix(col, c.xxx, sm(d + .005));
    stroke(d, .001, d);
    col = mix(col, c.xxx, sm(d));

    dlinesegment(uv, dimensions - .05 * c.xx, dimensions - .03 * c.xx, d);
    dlinesegment(uv, dimensions - vec2(.05, .03), dimensions - vec2(.03, .05), da);
    d = min(d, da);
    stroke(d, .002, d);
    col = mix(col, c.yyy, sm(d));
}
