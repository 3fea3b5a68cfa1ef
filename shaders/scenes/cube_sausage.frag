#version 130
// Scene "Cube Sausage": on the hexagon-tiled floor lies a lumpy tube along the x
// axis, built from tiny spinning cubes and spheres on a fine grid. Its cross
// section is a ring of eight noisy lumps. The tube turns about its axis, twists
// along it and drifts along it; the ring widens on every beat pulse and the
// colours step through black, white, red and green on every beat. The floor
// mirrors the tube, and the tube casts shadows onto it.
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

const vec3 c = vec3(1., 0., -1.);
const float pi = 3.14159265;
const float psize = 5.;     // scale of the tile pattern
const float msize = .05;    // edge of the grid cells that hold the tiny objects
const float div = pi / 4.;  // angle of one of the ring's eight sectors

float nBeats, iScale;       // beat index and beat pulse of this frame
float zup = .4;             // marching starts here; shadow rays stop above it

#include "lib/include/rand.glsl"
#include "lib/include/lfnoise.glsl"
#include "lib/include/dhexagonpattern.glsl"
#include "lib/include/dbox3.glsl"
#include "lib/include/rot3.glsl"
#include "lib/include/add.glsl"
#include "lib/include/sm.glsl"

// The world: the tiled floor (material 0) and the tube, whose tiny objects
// take materials 2 to 5.
void main_scene(in vec3 x, out vec2 sdf)
{
    // The floor rises by 0.005 into ridges along the tile borders.
    float g;
    vec2 cell;
    dhexagonpattern(psize * x.xy, g, cell);
    g = abs(g / psize) - .01;
    sdf = vec2(mix(x.z, x.z - .005, sm(g)), 0.);

    // The tube spins about its axis, the x axis on the floor, and twists along it.
    float phi = .1 * x.x - iTime;
    x.yz = vec2(x.y * cos(phi) - x.z * sin(phi), x.y * sin(phi) + x.z * cos(phi));

    // The grid of cells scrolls along the axis: a is the position within the
    // cell, aj the cell's centre.
    vec3 shift = vec3(.1 * iTime, 0., 0.),
        a = mod(x - shift, msize) - .5 * msize,
        aj = x - shift - a;

    // Noise along the tube: the lump's size (r.x) and displacement (r.yz).
    vec3 r;
    lfnoise(vec2(aj.x - .5 * iTime), r.x);
    lfnoise(vec2(2. * aj.x + 1337. - 1.1 * iTime), r.y);
    lfnoise(vec2(2. * aj.x + 2337. - .2 * iTime), r.z);

    // The ring's own turn, then the sector of the cell's centre.
    float v;
    lfnoise(vec2(aj.x - 1.1 * iTime), v);
    v += aj.x;
    vec2 q = vec2(aj.y * cos(v) - aj.z * sin(v), aj.y * sin(v) + aj.z * cos(v));
    float theta = atan(q.y, q.x),
        p = mod(theta, div) - .5 * div,
        thetaj = theta - p,
        k = floor(thetaj / div);

    // Only cells whose centre lies inside their sector's lump hold an object.
    vec2 m = (.7 + .2 * iScale) * .3 * vec2(cos(thetaj), sin(thetaj));
    if(length(q - m - .1 * r.yz) - .1 - .1 * r.x >= 0.) return;

    vec3 r2;
    rand(vec2(12. * aj.x), r2.x);
    rand(vec2(12. * aj.y), r2.y);
    rand(vec2(12. * aj.z), r2.z);
    float rd, rda;
    rand(aj.xy + aj.yz + aj.xz, rd);
    rand(thetaj + aj.xy + aj.yz + aj.zx, rda);

    // Every object spins at its own rate rd.
    mat3 M;
    rot3(aj - r2 - rd * iTime - rd, M);
    vec3 ar = M * a;

    // The object's size: up to a third of the cell.
    float size = .002 + .0165 * rd,
        d;
    // The colour cycle steps with the beat; GLSL's mod keeps the index in 0..3
    // for the negative sector indices too.
    float m0 = 2. + mod(k + nBeats, 4.),
        m1 = 2. + mod(k + nBeats + 1., 4.);
    if(rda > .5)
    {
        // A cube crossed by bars that stick out of its faces in the next colour.
        dbox3(ar, .002 + .0165 * rd * c.xxx, d);
        add(sdf, vec2(d, m0), sdf);
        dbox3(ar, .002 + .0165 * rd * vec3(.6, .6, 1.05), d);
        add(sdf, vec2(d, m1), sdf);
        dbox3(ar, .002 + .0165 * rd * vec3(.6, 1.05, .6), d);
        add(sdf, vec2(d, m1), sdf);
        dbox3(ar, .002 + .0165 * rd * vec3(1.05, .6, .6), d);
        add(sdf, vec2(d, m1), sdf);
    }
    else add(sdf, vec2(length(ar) - 1.3 * size, m0), sdf);
}

// No object lies farther than 0.65 from the tube's axis (ring 0.27, lump 0.2,
// displacement 0.1 * sqrt(2), half a cell 0.025 * sqrt(2)): beyond 0.7 the
// world is the floor alone, at least z - 0.005 away, and above z = 0.02 that
// is more than any step limit below. The marches step over such points without
// evaluating the world; a ray that is there and moves up and away from the
// axis stays there.
#define MARCH_EPSILON 1e-4
#include "lib/include/march_clear.glsl"
#include "lib/include/normal.glsl"
#define CLEAR_OF_TUBE (x.z > .02 && length(x.yz) > .7)
#define CLEAR_AHEAD (CLEAR_OF_TUBE && dir.z >= 0. && dot(x.yz, dir.yz) >= 0.)

normal(main_normal, main_scene)
march_clear(march_main, main_scene, x.z > 12., min(s.x, 8e-3), 8e-3, CLEAR_OF_TUBE, CLEAR_AHEAD)
march_clear(march_reflected, main_scene, x.z > 12., min(s.x, 1e-2), 1e-2, CLEAR_OF_TUBE, CLEAR_AHEAD)
march_clear(march_shadow, main_scene, x.z > zup, min(s.x, 1e-2), 1e-2, CLEAR_OF_TUBE, CLEAR_AHEAD)

// The tile colour: every tile its own fixed grey between 0.6 and 1, with
// borders of grey 0.7.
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
    float specular = abs(dot(reflect(l, n), dir));
    specular *= specular;

    if(s.y == 0.)
    {
        colorize_floor(x, n, col);
        col = .1 * col + .3 * col * diffuse + .5 * col * specular;
        return;
    }

    // The objects: base colour and diffuse weight by material.
    float w;
    if(s.y == 2.)
    {
        col = .15 * c.xxx;
        w = 1.1;
    }
    else if(s.y == 3.)
    {
        col = vec3(1., 1., .99);
        w = 1.1;
    }
    else if(s.y == 4.)
    {
        col = vec3(1., .29, .24);
        w = .6;
    }
    else if(s.y == 5.)
    {
        col = vec3(.53, .86, .4);
        w = .5;
    }
    else return;
    col = .1 * col + w * col * diffuse + 1.1 * col * specular;
}

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    vec2 uv = (fragCoord - .5 * iResolution) / iResolution.y;

    nbeats(58.6892 + iTime, nBeats);
    scale(58.6892 + iTime, iScale);
    zup = .4;

    // Camera above, in front of and a little left of the origin, looking at it.
    vec3 o = vec3(-.2, -1., 1.),
        t0 = c.yyy,
        r = c.xyy,
        u = cross(normalize(t0 - o), -r),
        dir = normalize(uv.x * r + uv.y * u - o),
        x,
        col = c.yyy,
        l = normalize(c.xzx),
        n;
    vec2 s;
    int i;

    // March from the ray's crossing of the plane z = zup.
    float d = -(o.z - zup) / dir.z;
    march_main(x, o, d, dir, 250, i, s);
    if(i < 250)
    {
        main_normal(x, n, 5e-3);
        illuminate(x, n, dir, l, col, s);

        vec3 h = x;

        // The floor mirrors what its reflected ray meets below zup.
        if(s.y == 0.)
        {
            vec3 dir1 = reflect(dir, n), x1, n1, c1;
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

        // Shadow: towards the light from the hit; a ray that climbs above zup
        // ends there without darkening.
        dir = normalize(l - h);
        d = .01;
        march_shadow(x, h, d, dir, 250, i, s);
        if(i < 250 && x.z < .2) col *= .6;
    }

    col = 2. * col * col;
    fragColor = vec4(clamp(col, 0., 1.), 1.);
}

void main()
{
    mainImage(gl_FragColor, gl_FragCoord.xy);
}
