#version 130
// Scene "Greetings": a floor of grey hexagonal tiles seen obliquely from above.
// Only the central tile carries a logo, raised from the floor as a flat slab;
// every two beats the logo is replaced by the next of nine (eight greeting
// logos and the Festrane logo). The floor mirrors the logo, the logo casts a
// shadow onto the floor, and the logo's diffuse light blinks once per second.
// Linked with the beat rows `scale` and `nbeats` and the nine logo rows, which
// call the auxiliary functions `rot`, `dpolygon` and `dtriangle` defined here
// and the copies of `stroke`, `dcircle`, `dbox` and `dlinesegment` this row
// carries.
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

// Beat rows linked with this one; both take show time.
void scale(in float time, out float s);
void nbeats(in float time, out float n);

// The logo rows, one function each, in slot order.
void dgreetlogo1(in vec2 x, out float d);
void dgreetlogo2(in vec2 x, out float d);
void dgreetlogo3(in vec2 x, out float d);
void dgreetlogo4(in vec2 x, out float d);
void dgreetlogo5(in vec2 x, out float d);
void dgreetlogo6(in vec2 x, out float d);
void dgreetlogo7(in vec2 x, out float d);
void dgreetlogo8(in vec2 x, out float d);
void dfestrane(in vec2 x, in float r, out float dst);

const vec3 c = vec3(1., 0., -1.);
const float psize = 5.;  // scale of the tile pattern: one logo unit is 1/psize

float nBeats, iScale;    // beat index and beat pulse of this frame
float zup = .4;          // marching starts here; shadow rays stop above it

#include "lib/include/stroke.glsl"
#include "lib/include/dcircle.glsl"
#include "lib/include/dbox.glsl"
#include "lib/include/rand.glsl"
#include "lib/include/dlinesegment.glsl"
#include "lib/include/dhexagonpattern.glsl"
#include "lib/include/zextrude.glsl"
#include "lib/include/add.glsl"
#include "lib/include/sm.glsl"

// rot: m has the columns (cos phi, -sin phi) and (sin phi, cos phi), so m * v
// turns v clockwise by phi and v * m counter-clockwise.
void rot(in float phi, out mat2 m)
{
    float co = cos(phi), si = sin(phi);
    m = mat2(co, -si, si, co);
}

// dpolygon: the regular N-gon of circumradius 0.5 around the origin with a
// corner on the positive x axis. The value is the radial distance scaled so
// that it is 0 on the border, -0.5 at the centre and length(x) - 0.5 along a
// corner direction (not the Euclidean distance). acos folds the lower half
// plane onto the upper one; its argument is clamped against rounding just past
// +-1, and the centre itself, where the angle is undefined, gets its limit.
void dpolygon(in vec2 x, in float N, out float d)
{
    float l = length(x);
    if(l == 0.)
    {
        d = -.5;
        return;
    }
    float a = 6.2831853 / N;
    float t = mod(acos(clamp(x.x / l, -1., 1.)), a) - .5 * a;
    d = l * cos(t) / cos(.5 * a) - .5;
}

// dtriangle: the exact signed distance to the triangle p0 p1 p2, negative
// inside for either winding of the corners.
void dtriangle(in vec2 p, in vec2 p0, in vec2 p1, in vec2 p2, out float dst)
{
    vec2 e0 = p1 - p0, e1 = p2 - p1, e2 = p0 - p2;
    vec2 g0 = p - p0, g1 = p - p1, g2 = p - p2;

    // From the nearest point of each edge to p.
    vec2 w0 = g0 - e0 * clamp(dot(g0, e0) / dot(e0, e0), 0., 1.);
    vec2 w1 = g1 - e1 * clamp(dot(g1, e1) / dot(e1, e1), 0., 1.);
    vec2 w2 = g2 - e2 * clamp(dot(g2, e2) / dot(e2, e2), 0., 1.);

    // The winding, and per edge the squared distance and the side of p.
    float s = sign(e0.x * e2.y - e0.y * e2.x);
    vec2 m = min(min(vec2(dot(w0, w0), s * (g0.x * e0.y - g0.y * e0.x)),
                     vec2(dot(w1, w1), s * (g1.x * e1.y - g1.y * e1.x))),
                 vec2(dot(w2, w2), s * (g2.x * e2.y - g2.y * e2.x)));
    dst = -sqrt(m.x) * sign(m.y);
}

// The world: the tiled floor (material 0) and, in the central tile only, the
// logo of the current slot as a slab of height 0.05 (material 1).
void main_scene(in vec3 x, out vec2 sdf)
{
    // The floor rises by 0.005 into ridges along the tile borders.
    float g;
    vec2 cell;
    dhexagonpattern(psize * x.xy, g, cell);
    g = abs(g / psize) - .01;
    sdf = vec2(x.z - .005 * sm(g), 0.);

    // The logo exists only in the tile centred at the origin; its parts beyond
    // that tile's border are cut off there. Each logo stays for two beats.
    float dl = 1.;
    if(cell == c.yy)
    {
        vec2 y = psize * x.xy;
        float slot = floor(mod(.5 * nBeats, 9.));
        if(slot == 0.) dgreetlogo1(y, dl);
        else if(slot == 1.) dgreetlogo2(y, dl);
        else if(slot == 2.) dgreetlogo3(y, dl);
        else if(slot == 3.) dgreetlogo4(y, dl);
        else if(slot == 4.) dgreetlogo5(y, dl);
        else if(slot == 5.) dgreetlogo6(y, dl);
        else if(slot == 6.) dgreetlogo7(y, dl);
        else if(slot == 7.) dgreetlogo8(y, dl);
        else dfestrane(y, 1., dl);
    }
    dl /= psize;
    zextrude(x.z, dl, .05, dl);
    add(sdf, vec2(dl, 1.), sdf);
}

// Above z = 0.05 the world is at least z - 0.025 away (the floor's ridges rise
// 0.005, the logo slab 0.025), more than any step limit below: the marches
// step over such points without evaluating the world, and a ray that climbs
// there stays there.
#define MARCH_EPSILON 1e-4
#include "lib/include/march_clear.glsl"
#include "lib/include/normal.glsl"

normal(main_normal, main_scene)
march_clear(march_main, main_scene, x.z > 12., min(s.x, 8e-3), 8e-3, x.z > .05, dir.z >= 0. && x.z > .05)
march_clear(march_reflected, main_scene, x.z > 12., min(s.x, 1e-2), 1e-2, x.z > .05, dir.z >= 0. && x.z > .05)
march_clear(march_shadow, main_scene, x.z > zup, min(s.x, 1e-2), 1e-2, x.z > .05, dir.z >= 0. && x.z > .05)

// The tile colour: every tile its own fixed grey between 0.6 and 1, with
// border ridges of grey 0.7.
void colorize_floor(in vec3 x, in vec3 n, inout vec3 col)
{
    float g, k;
    vec2 cell;
    dhexagonpattern(psize * x.xy, g, cell);
    g = abs(g / psize) - .01;
    rand(cell, k);
    col = mix(mix(.6, 1., k) * c.xxx, .7 * c.xxx, sm(g));
}

// The lit colour of a hit with result s, seen along dir, light direction l.
void illuminate(in vec3 x, in vec3 n, in vec3 dir, in vec3 l, inout vec3 col, in vec2 s)
{
    float diffuse = dot(l, n);
    float specular = dot(reflect(l, n), dir);
    specular *= specular;

    if(s.y == 0.)
    {
        colorize_floor(x, n, col);
        col = .1 * col + .3 * col * diffuse + .5 * col * specular;
    }
    else if(s.y == 1.)
    {
        col = vec3(.93, .29, .2);
        // The diffuse weight blinks: full in the first half of every second.
        float f = fract(iTime) <= .5 ? 1. : .5;
        col = .1 * col + f * col * diffuse + 1.1 * col * specular;
    }
}

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    vec2 uv = (fragCoord - .5 * iResolution) / iResolution.y;

    nbeats(81.5463 + iTime, nBeats);
    scale(81.5463 + iTime, iScale);
    zup = .4;

    // Camera above and in front of the origin, looking at it; the up vector is
    // left unnormalised.
    vec3 o = vec3(-.2, -1., 1.),
        r = c.xyy,
        u = cross(normalize(-o), -r),
        dir = normalize(uv.x * r + uv.y * u - o),
        x,
        h,
        col = c.yyy,
        l = normalize(c.xzx),
        n;
    vec2 s;
    int i;

    // March from the ray's crossing of the plane z = zup.
    float d = -(o.z - zup) / dir.z;
    march_main(x, o, d, dir, 250, i, s);
    h = x;
    if(i < 250)
    {
        main_normal(x, n, 5e-3);
        illuminate(x, n, dir, l, col, s);

        // The floor mirrors what its reflected ray meets below zup; the logo
        // gets no bounce.
        if(s.y == 0.)
        {
            vec3 dir1 = reflect(dir, n), x1, n1, c1 = c.yyy;
            vec2 s1;
            int i1;
            float d1 = .01;
            march_reflected(x1, h, d1, dir1, 250, i1, s1);
            if(x1.z < zup)
            {
                main_normal(x1, n1, 5e-4);
                illuminate(x1, n1, dir1, l, c1, s1);
                col = mix(col, c1, .4);
            }
        }
    }

    // Shadow: from the hit towards the light, taken as a point; a ray that
    // climbs above zup ends there without darkening.
    dir = normalize(l - h);
    d = .01;
    march_shadow(x, h, d, dir, 250, i, s);
    if(i < 250 && x.z < .2) col *= .6;

    col = 2. * col * col;
    fragColor = vec4(clamp(col, 0., 1.), 1.);
}

void main()
{
    mainImage(gl_FragColor, gl_FragCoord.xy);
}
