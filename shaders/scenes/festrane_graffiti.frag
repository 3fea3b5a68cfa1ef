#version 130
// Scene "Festrane Graffiti": a painted wall seen obliquely from above, with the
// graffiti lettering "festrane" on it. The letters rise out of the wall as
// slabs that grow by one step per beat (a black core and a jittered red rim),
// a band of red cell-crackle runs along the slabs at a fixed height, and the
// whole picture carries the plaster relief of the wall. Starts in white.
// Linked with the beat rows `scale` and `nbeats`.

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

// Cells per unit of the blocky jitter.
const float ssize = 12.;

// Colours; most exceed 1 and are clamped only at the end of mainImage.
const vec3 black = vec3(.05, .04, .05),
    white = 2. * vec3(1., 1., .98),
    pink = 2. * vec3(.96, .06, .4),
    red = 2. * vec3(.84, .2, .19),
    blue = 1.5 * vec3(.31, .49, .74);

// The beat pulse and the beat index at show time iTime + 35.8321, set at the
// start of mainImage.
float iScale, nBeats;

void scale(in float time, out float s);
void nbeats(in float time, out float n);

#include "lib/include/rand.glsl"
#include "lib/include/lfnoise.glsl"
#include "lib/include/mfnoise.glsl"
#include "lib/include/smoothmin.glsl"
#include "lib/include/dsmoothvoronoi.glsl"
#include "lib/include/dlinesegment.glsl"
#include "lib/include/zextrude.glsl"
#include "lib/include/add.glsl"
#include "lib/include/sm.glsl"

// npts and path: the lettering outline, 84 segments (x1, y1, x2, y2) in 12
// closed loops, generated from data/festrane_lettering.txt.
#include "generated/festrane_lettering.glsl"

// 1 when the segment from p to q passes at or above x at its abscissa (its
// parameter beta there in [0, 1], its height alpha above x not negative), 0
// otherwise.
float crossing(in vec2 x, in vec2 p, in vec2 q)
{
    vec2 k = x - p, e = q - p;
    float beta = k.x / e.x, alpha = e.y * beta - k.y;
    return beta >= 0. && beta <= 1. && alpha >= 0. ? 1. : 0.;
}

// Signed distance to the lettering, negative inside by the even-odd rule: a
// point is inside when an odd number of segments passes at or above it. The
// outline spans [-0.5, 0.5] x [-0.145, 0.145]; here it is drawn 1.5 times as
// large, and distances are capped at 1.5. With visit false no segment is
// visited, which gives 1.5, the capped distance.
void dfestrane_part(in vec2 x, in bool visit, out float ret)
{
    x *= 2. / 3.;
    float dd = 1., n = 0., vv, limit = 1.;
    vec2 p, q, k, e, v;

    // An upper bound of the least squared segment distance: the squared
    // distance to the nearest first corner of a loop, with room for the
    // rounding of the segment distance there.
    int start = 0;
    for(int l = 0; l < path_loops && visit; ++l)
    {
        v = x - vec2(path[start], path[start + 1]);
        limit = min(limit, dot(v, v) * 1.001 + 1.e-8);
        start = path_ends[l];
    }

    start = 0;
    for(int l = 0; l < path_loops && visit; ++l)
    {
        // A loop whose box lies wholly below or beside the point has no
        // segment passing over it, and one whose box is farther than the bound
        // has no segment nearest: the first adds nothing to the count, the
        // second nothing to the minimum.
        vec4 b = path_boxes[l];
        float g = max(length(max(max(b.xy - x, x - b.zw), 0.)) - 1.e-5, 0.);
        bool over = max(b.x - x.x, x.x - b.z) <= 1.e-5 && x.y - b.w <= 1.e-5, near = !(g * g > limit);
        int end = path_ends[l];
        for(int i = start; i < end && over && !near; i += 4)
            n += crossing(x, vec2(path[i], path[i + 1]), vec2(path[i + 2], path[i + 3]));
        for(int i = start; i < end && near; i += 4)
        {
            p = vec2(path[i], path[i + 1]);
            q = vec2(path[i + 2], path[i + 3]);
            n += crossing(x, p, q);
            // dlinesegment without its square root: the square root of the
            // least square is the least square root, sqrt being monotonic.
            k = x - p;
            e = q - p;
            vv = dot(e, e);
            v = x - mix(p, q, vv > 0. ? clamp(dot(k, e) / vv, 0., 1.) : 0.);
            dd = min(dd, dot(v, v));
        }
        start = end;
    }
    ret = sqrt(dd);
    if(mod(n, 2.) == 1.) ret = -ret;
    ret *= 1.5;
}

void dfestrane(in vec2 x, out float ret)
{
    dfestrane_part(x, true, ret);
}

// The bare wall: the plane z = 0 with a plaster relief of at most 0.0005.
void wall_scene(in vec3 x, out vec2 sdf)
{
    float m;
    mfnoise(x.xy, 100., 10000., .55, m);
    sdf = vec2(x.z - .0005 * m, 1.);
}

// The wall with the letters raised out of it: a black core slab and a red rim
// slab along the letter border, both as high as the beats so far allow.
void main_scene(in vec3 x, out vec2 sdf)
{
    x.y *= .8;
    sdf = vec2(x.z, 1.);

    // The jitter below moves the lettering by less than 0.025. Farther than
    // that beside or above it, gap (below) exceeds x.z + 0.01, where both
    // slabs lose to the wall plane: the wall alone is the result.
    for(int once = 0; once < 1 && !(max(abs(x.x) - .775, x.y - .2425) > x.z + .0101); ++once)
    {
        // Blocky jitter of the letter shapes, constant on cells of 1/ssize.
        vec2 j;
        rand(floor(ssize * x.xy), j.x);
        rand(floor(ssize * x.xy) - 1337., j.y);
        j *= .05;
        float d0, d, da;
        // Beside or above the lettering (|x| <= 0.75, y <= 0.2175 after the
        // jitter) no segment passes over the point and every segment is at least
        // gap away. Where gap exceeds x.z + 0.01 both slabs (the rim band is at
        // most 0.006 wider than the outline) lie beyond the wall plane, which add
        // keeps either way, and from gap 1.5 on the distance is the cap of 1.5
        // anyway: the segments need not be visited.
        vec2 q = x.xy - .5 * j;
        float gap = max(abs(q.x) - .75, q.y - .2175);
        dfestrane_part(q, gap <= x.z + .01, d0);

        // The black core.
        zextrude(x.z, d0, .13 * nBeats / 26., da);
        add(sdf, vec2(da, 1.), sdf);

        // The red rim: a band along the border, jittered over the vertical
        // coordinates and widened by the beat pulse.
        rand(floor(2. * ssize * x.zx) + 1337., j.x);
        rand(floor(ssize * x.zx) + 2337., j.y);
        j *= .05;
        d = abs(d0) - .0029 - .003 * iScale + .001 * j.x;
        zextrude(x.z - .05 + 2. * j.y, d, .15 * nBeats / 26., da);
        add(sdf, vec2(da, 1.), sdf);
    }

    sdf.x = (sdf.x - .001) / 4.;
}

// Height above which main_scene gives s.x > 8e-3 everywhere, set in mainImage:
// the wall is z itself, the core slab reaches z = 0.065 nBeats / 26 and the rim
// slab, centred at most 0.05 up, z = 0.05 + 0.075 nBeats / 26; 0.04 above the
// higher of the two, (0.04 - 0.001) / 4 > 8e-3 with room for rounding.
float slabClear;

// Both marches step by min(s.x, 8e-3) with no exit test, as the two-parameter
// march family does. Over the bare wall s.x > 8e-3 wherever z > 0.01 (its
// relief is at most 0.0005); over the slabs wherever z > slabClear, and a ray
// that rises there stays there.
#define MARCH_EPSILON 1.e-4
#include "lib/include/march_clear.glsl"
#include "lib/include/normal.glsl"

normal(wall_normal, wall_scene)
normal(main_normal, main_scene)
march_clear(march_wall, wall_scene, false, min(s.x, 8e-3), 8e-3, x.z > .01, false)
march_clear(march_main, main_scene, false, min(s.x, 8e-3), 8e-3, x.z > slabClear, dir.z > 0. && x.z > slabClear)

// The painted wall at a point of its plane: paper with a grid, the backing
// blob with its rims, ten stars, the letter fill and the letter outlines.
void festrane_texture(in vec2 uv, out vec3 col)
{
    uv.y *= .8;
    col = .5 * white;

    // The grid: lines at 0.05 + 0.1k and hairlines at 0.01 + 0.02k.
    vec3 c1 = col;
    vec2 g = abs(mod(uv, .1) - .05) - .0001;
    c1 = mix(c1, black, sm(min(g.x, g.y)));
    g = abs(mod(uv, .02) - .01);
    c1 = mix(c1, black, sm(min(g.x, g.y)));

    // The letter distances: jittered as the slabs, and two drifting with noise.
    vec2 j, w;
    rand(floor(ssize * uv), j.x);
    rand(floor(ssize * uv) - 1337., j.y);
    j *= .05;
    float d, da, db;
    dfestrane(uv - .5 * j, d);
    lfnoise(24. * uv - .3 * iTime, w.x);
    lfnoise(24. * uv - 1337. - .3 * iTime, w.y);
    dfestrane(uv - .05 * w, da);
    da = abs(da) - .1;
    dfestrane(uv - .01 * w, db);
    db = abs(db) - .1;

    // The backing: the grid near the border, the black blob and its rims.
    col = mix(col, c1, sm(db - .1));
    col = mix(col, black, sm(da));
    da = abs(da) - .02;
    col = mix(col, red, sm(da));
    da = abs(da) - .005;
    col = mix(col, white, sm(da));
    da = abs(da) - .002;
    col = mix(col, pink, sm(da));

    // Ten four-pointed stars, each a vertical and a horizontal streak joined
    // ever more tightly.
    float a, b;
    vec2 p;
    for(int i = 20; i < 30; ++i)
    {
        rand(vec2(float(i)), p.x);
        rand(vec2(float(i)) + 1337., p.y);
        p = vec2(.8, .25) * (2. * p - 1.);
        a = length((uv - p) * vec2(25., 1.) * 1.5) - .01;
        b = length((uv - p) * vec2(1., 25.) * 1.5) - .01;
        smoothmin(a, b, 1.2, a);
        col = mix(col, white, sm(abs(a + .03) - .15));
        col = mix(col, black, sm(abs(abs(a + .03) - .15) - .01));
        smoothmin(a, b, .08, a);
        col = mix(col, 14. * white * white, sm(abs(a + .03) - .08));
        smoothmin(a, b, .04, a);
        col = mix(col, .5 * red * red, sm(abs(a + .03) - .05));
        smoothmin(a, b, .02, a);
        col = mix(col, .5 * red, sm(a + .03));
    }

    // The letter fill, red at the top and blue at the bottom, and its outline.
    col = mix(col, mix(1.5 * red, blue, sm(uv.y / 100.)), sm(d));
    d = abs(d) - .004;
    col = mix(col, blue, sm(d));

    // The body of the letters without jitter, with a white and a pink line.
    float e;
    dfestrane(uv, e);
    col = mix(col, 1.5 * blue, sm(e + .02));
    e = abs(e + .01) - .002;
    col = mix(col, 4. * white, sm(e));
    e = abs(e) - .002;
    col = mix(col, pink, sm(e));
}

// The surface colour at a hit: the painted wall projected down the z axis,
// with a red cell-crackle band at heights 0.005 to 0.055.
void illuminate(in vec3 x, in vec3 n, in vec3 dir, in vec3 l, inout vec3 col, in vec2 s)
{
    if(s.y == 1.)
    {
        festrane_texture(x.xy, col);

        float v;
        vec2 z;
        dsmoothvoronoi(22. * x.xy, .04, v, z);
        v = abs(v) - .1;
        vec3 c1 = mix(col, vec3(.93, .18, .25), sm(v));
        c1 = mix(c1, pink, sm(abs(v) - .01));
        col = mix(col, c1, sm(abs(x.z - .03) - .025));

        float r = dot(reflect(l, n), dir);
        col = .1 * col + .1 * col * dot(l, n) + 1.1 * col * r * r;
    }
}

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    vec2 uv = (fragCoord - .5 * iResolution) / iResolution.y;
    scale(iTime + 35.8321, iScale);
    nbeats(iTime + 35.8321, nBeats);
    slabClear = .05 + .075 * nBeats / 26. + .04;

    // Camera at (0, -1, 1) looking at the origin.
    vec3 o = c.yzx,
        r = c.xyy,
        u = cross(normalize(-o), -r),
        dir = normalize(uv.x * r + uv.y * u - o),
        l = normalize(c.xzx),
        col = c.yyy,
        x, h, n, na;
    const int N = 250;
    int i;
    vec2 s;

    // The bare wall, for the relief normal; marching starts at z = 0.2.
    float d = -(o.z - .2) / dir.z;
    march_wall(x, o, d, dir, N, i, s);
    wall_normal(x, na, 5.e-5);

    // The wall with the letters.
    d = -(o.z - .2) / dir.z;
    march_main(x, o, d, dir, N, i, s);
    if(i < N)
    {
        main_normal(x, n, 5.e-5);
        illuminate(x, n, dir, l, col, s);
    }

    // Soft shadow towards the light, then the light's ambient falloff.
    h = x;
    dir = normalize(l - h);
    d = .01;
    march_main(x, h, d, dir, N, i, s);
    if(i < N && x.z < .2) col *= .6;
    col *= 1. + 1. / length(x - l);

    // The plaster relief, contrast, and the white start.
    float rl = dot(reflect(l, na), dir);
    col = .5 * col + .7 * col * dot(l, na) + 1.8 * col * rl * rl;
    col += 4. * col * col;
    col = mix(c.xxx, col, clamp(iTime, 0., 1.));
    fragColor = vec4(clamp(col, 0., 1.), 1.);
}

void main()
{
    mainImage(gl_FragColor, gl_FragCoord.xy);
}
