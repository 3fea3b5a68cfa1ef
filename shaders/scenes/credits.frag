#version 130
// Scene "Credits": the closing picture. A floor of grey hexagonal tiles with
// two raised slabs standing on it in the middle of the view: a large red
// emblem, whose diffuse light alternates from beat to beat, and at its centre
// a small white ampersand with a grey outline, standing taller than the
// emblem. The floor mirrors both, and both cast shadows onto it.
// Linked with the beat rows `scale` and `nbeats` (and the hash row `hash33`,
// which is not called here).

uniform float iTime;
uniform vec2 iResolution;
uniform float iFader0;
uniform float iFader1;
uniform float iFader2;
uniform float iFader3;
uniform float iFader4;
uniform float iFader5;
uniform float iFader6;
uniform float iFader7;

const vec3 c = vec3(1., 0., -1.);

// The scale of the floor's tile pattern.
const float psize = 5.;

// A reflected ray contributes only if it ends below this height; set again at
// the start of mainImage.
float zup = .4;

// The beat pulse and the beat index at show time iTime + 92.9749, set at the
// start of mainImage. Beyond the end of the tempo map (show time 100.1178)
// `nbeats` keeps counting the last segment's beats, so the emblem goes on
// alternating its diffuse light until the show ends.
float iScale, nBeats;

void scale(in float time, out float s);
void nbeats(in float time, out float n);

#include "lib/include/rand.glsl"
#include "lib/include/dlinesegment.glsl"
#include "lib/include/dhexagonpattern.glsl"
#include "lib/include/zextrude.glsl"
#include "lib/include/add.glsl"
#include "lib/include/sm.glsl"

// npts and path: the emblem's outline, 70 segments (x1, y1, x2, y2) in 7
// closed loops, with path_loops, path_ends (each loop's end in path) and
// path_boxes (each loop's bounding box), generated from
// data/credits_emblem.txt.
#include "generated/credits_emblem.glsl"
// npts2 and path2: the ampersand's outline, 17 segments in 2 closed loops, with
// path2_loops, path2_ends and path2_boxes, generated from
// data/credits_ampersand.txt.
#include "generated/credits_ampersand.glsl"

// 1 when the segment from p1 to p2 passes at or above q at its abscissa (its
// parameter beta there in [0, 1], its height alpha above q not negative), 0
// otherwise and for vertical segments.
float crossing(in vec2 q, in vec2 p1, in vec2 p2)
{
    vec2 k = q - p1, e = p2 - p1;
    if(e.x == 0.) return 0.;
    float beta = k.x / e.x, alpha = e.y * k.x / e.x - k.y;
    return beta >= 0. && beta <= 1. && alpha >= 0. ? 1. : 0.;
}

// pointlist_polygon(name, pts, loops, ends, boxes): defines
// name(in vec2 q, out float ret), the signed distance from q to the polygon
// whose segments are the quadruples (x1, y1, x2, y2) of the constant array
// pts, in loops closed loops that end at ends[l] with bounding boxes boxes[l]
// (xmin, ymin, xmax, ymax). The magnitude is the distance to the nearest
// segment, at most 1. The sign comes from the even-odd rule: q is inside (ret
// negative) when an odd number of segments passes at or above it at its
// abscissa, its parameter beta along the segment in [0, 1] and the segment's
// height alpha above q not negative. Vertical segments never count: a ray
// straight up cannot cross one, and their slope would divide by zero.
//
// Loops are left out where they cannot change the result. limit bounds the
// result from above (the cap, and the distance to each loop's first corner,
// which is the end of one of its segments). A loop whose box lies more than
// a thousandth beyond limit has no segment nearer than the result, so its
// distances need not be taken; a loop whose box lies wholly below or beside
// q has no segment over q, so it adds nothing to the count.
#define pointlist_polygon(name, pts, loops, ends, boxes) \
void name(in vec2 q, out float ret) \
{ \
    ret = 1.; \
    float n = 0., d, limit = 1.; \
    vec2 p1, p2; \
    int start = 0; \
    for(int l = 0; l < loops; ++l) \
    { \
        limit = min(limit, length(q - vec2(pts[start], pts[start + 1]))); \
        start = ends[l]; \
    } \
    start = 0; \
    for(int l = 0; l < loops; ++l) \
    { \
        vec4 b = boxes[l]; \
        bool over = max(b.x - q.x, q.x - b.z) <= 1.e-5 && q.y - b.w <= 1.e-5; \
        bool near = length(max(max(b.xy - q, q - b.zw), 0.)) <= limit * 1.001 + 1.e-5; \
        int end = ends[l]; \
        for(int i = start; i < end && over && !near; i += 4) \
            n += crossing(q, vec2(pts[i], pts[i + 1]), vec2(pts[i + 2], pts[i + 3])); \
        for(int i = start; i < end && near; i += 4) \
        { \
            p1 = vec2(pts[i], pts[i + 1]); \
            p2 = vec2(pts[i + 2], pts[i + 3]); \
            n += crossing(q, p1, p2); \
            dlinesegment(q, p1, p2, d); \
            ret = min(ret, d); \
        } \
        start = end; \
    } \
    if(mod(n, 2.) == 1.) ret = -ret; \
}

pointlist_polygon(demblem_outline, path, path_loops, path_ends, path_boxes)
pointlist_polygon(dampersand_outline, path2, path2_loops, path2_ends, path2_boxes)

// The emblem: its outline read with y halved, so that it spans x from -0.5 to
// 0.5 and y from -0.29 to 0.29 in world units.
void dcredits(in vec2 x, out float ret)
{
    demblem_outline(vec2(x.x, .5 * x.y), ret);
    ret = 2. * ret;
}

// The sign: its outline read six times smaller and with y halved, so that it
// spans x from -1/12 to 1/12 and y from -0.0483 to 0.0483 around the point at
// which it is evaluated.
void dampersand(in vec2 x, out float ret)
{
    vec2 q = 6. * x;
    q.y = .5 * q.y;
    dampersand_outline(q, ret);
    ret = 2. * ret / 6.;
}

// The world: the tiled floor with ridges along the tile borders (material 0),
// the emblem as a slab from z = -0.05 to 0.05 (material 1) and the sign as a
// slab from z = -0.075 to 0.075 centred at (0, -0.05) (material 2).
void main_scene(in vec3 x, out vec2 sdf)
{
    float g, d;
    vec2 cell;
    dhexagonpattern(psize * x.xy, g, cell);
    g = abs(g / psize) - .01;
    sdf = vec2(x.z - .005 * sm(g), 0.);

    // A slab is left out where it loses the union to the floor, which is at
    // most x.z away. Beside or above an outline's bounds (its points lie in
    // [-0.5, 0.5] x [-0.145, 0.145]; gap > 0 in the outline's units) no
    // segment passes over the point, so the outline's distance is positive
    // and at least min(gap, 1), and the slab's at least the length of (that
    // distance in world units, height above the slab).
    float gap = max(abs(x.x) - .5, .5 * x.y - .145) - 1.e-5,
        lower = length(vec2(2. * min(gap, 1.), max(abs(x.z) - .05, 0.))) - 1.e-4;
    for(int k = 0; k < 1 && !(gap > 0. && lower > x.z); ++k)
    {
        dcredits(x.xy, d);
        zextrude(x.z, d, .1, d);
        add(sdf, vec2(d, 1.), sdf);
    }

    vec2 q = 6. * (x.xy - vec2(0., -.05));
    gap = max(abs(q.x) - .5, .5 * q.y - .145) - 1.e-5;
    lower = length(vec2(min(gap, 1.) / 3., max(abs(x.z) - .075, 0.))) - 1.e-4;
    for(int k = 0; k < 1 && !(gap > 0. && lower > x.z); ++k)
    {
        dampersand(x.xy - vec2(0., -.05), d);
        zextrude(x.z, d, .15, d);
        add(sdf, vec2(d, 2.), sdf);
    }
}

#define MARCH_EPSILON 1.e-4
#include "lib/include/march.glsl"
#include "lib/include/normal.glsl"

normal(main_normal, main_scene)
// The view ray, its mirror bounce off the floor and the shadow ray: each
// leaves once it has climbed above z = 0.5 and steps by the full distance.
march(march_main, main_scene, x.z > .5, s.x)
march(march_reflected, main_scene, x.z > .5, s.x)
march(march_shadow, main_scene, x.z > .5, s.x)

// The floor colour: every tile its own fixed grey between 0.6 and 1, the
// border ridges grey 0.7.
void colorize_floor(in vec3 x, in vec3 n, inout vec3 col)
{
    float g, k;
    vec2 cell;
    dhexagonpattern(psize * x.xy, g, cell);
    g = abs(g / psize) - .01;
    rand(cell, k);
    col = mix(mix(.6, 1., k) * c.xxx, .7 * c.xxx, sm(g));
}

// The lit colour of a hit with result s at x, by material: ambient, diffuse
// (l.n) and specular terms, all unclamped.
void illuminate(in vec3 x, in vec3 n, in vec3 dir, in vec3 l, inout vec3 col, in vec2 s)
{
    float r = dot(reflect(l, n), dir);
    if(s.y == 0.)
    {
        colorize_floor(x, n, col);
        col = .1 * col + .3 * col * dot(l, n) + .5 * col * r * r;
    }
    else if(s.y == 1.)
    {
        // The emblem's diffuse weight: 0.5 on even beats, 1 on odd ones.
        col = vec3(.93, .29, .2);
        col = .1 * col + mix(.5, 1., mod(nBeats, 2.)) * col * dot(l, n) + 1.1 * col * r * r;
    }
    else if(s.y == 2.)
    {
        // White with a grey line along the sign's outline.
        col = c.xxx;
        float b;
        dampersand(x.xy - vec2(0., -.05), b);
        b = abs(b) - .001;
        col = mix(col, .3 * c.xxx, sm(b));
        col = .1 * col + 1.1 * col * dot(l, n) + 1.1 * col * r * r;
    }
}

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    vec2 uv = (fragCoord - .5 * iResolution) / iResolution.y;
    nbeats(92.9749 + iTime, nBeats);
    scale(92.9749 + iTime, iScale);
    zup = .4;

    // Camera at (-0.2, -1, 1) looking at the origin; the up vector is left
    // unnormalised.
    vec3 o = vec3(-.2, -1., 1.),
        r = c.xyy,
        u = cross(normalize(-o), -r),
        dir = normalize(uv.x * r + uv.y * u - o),
        l = normalize(c.xzx),
        col = c.yyy,
        x, n, h;
    const int N = 150;
    int i;
    vec2 s;

    // Start on the plane z = 0.15, just above the tallest slab.
    float d = -(o.z - .15) / dir.z;
    march_main(x, o, d, dir, N, i, s);
    h = x;
    if(i < N)
    {
        main_normal(x, n, 5.e-3);
        illuminate(x, n, dir, l, col, s);

        // One mirror bounce off the floor; a bounce that climbs away adds nothing.
        if(s.y == 0.)
        {
            vec3 dr = reflect(dir, n), xr, nr, c1 = c.yyy;
            vec2 sr;
            d = .01;
            march_reflected(xr, h, d, dr, N, i, sr);
            if(xr.z < zup)
            {
                main_normal(xr, nr, 5.e-4);
                illuminate(xr, nr, dr, l, c1, sr);
                col = mix(col, c1, .4);
            }
        }
    }

    // The shadow: the light stands at l as a point.
    dir = normalize(l - h);
    d = .01;
    march_shadow(x, h, d, dir, N, i, s);
    if(i < N && x.z < .2) col *= .6;

    // Contrast.
    col = 2. * col * col;
    fragColor = vec4(clamp(col, 0., 1.), 1.);
}

void main()
{
    mainImage(gl_FragColor, gl_FragCoord.xy);
}
