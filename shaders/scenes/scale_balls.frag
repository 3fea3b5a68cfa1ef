#version 130
// Scene "Scale Balls": a floor of grey hexagonal tiles seen obliquely from above,
// with three balls standing on it: a rainbow core inside a dark skin full of
// noise-shaped holes. Every beat re-seeds the balls' places and sizes and the
// tiles' shades; every beat pulse lifts the balls and shifts their colours. The
// floor mirrors the balls, and the balls cast shadows onto it.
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
const float psize = 5.;  // scale of the tile pattern
const float rs = .2;     // the largest ball radius

float nBeats, iScale;    // beat index and beat pulse of this frame
float zup = .4;          // marching starts here; shadow rays stop above it

#include "lib/include/rand.glsl"
#include "lib/include/lfnoise.glsl"
#include "lib/include/mfnoise.glsl"
#include "lib/include/dhexagonpattern.glsl"
#include "lib/include/add.glsl"
#include "lib/include/sm.glsl"

// The balls of the beat ballsBeat: centre (before the lift with the pulse),
// radius and the random height factor r.z that scales the skin's pattern.
// They depend on the beat index alone, so they are drawn once per beat index
// instead of at every evaluation of the world.
vec3 ballCentre[3];
float ballRadius[3], ballHeight[3], ballsBeat;
bool ballsDrawn = false;

void draw_balls()
{
    for(int i = 0; i < 3; ++i)
    {
        vec2 seed = vec2(float(i)) + nBeats;
        vec3 r;
        rand(seed + 1337., r.x);
        rand(seed + 5337., r.y);
        rand(seed + 3337., r.z);
        ballCentre[i] = vec3(r.x - .5, r.y - .5, rs * r.z);
        ballRadius[i] = rs * r.z;
        ballHeight[i] = r.z;
    }
    ballsBeat = nBeats;
    ballsDrawn = true;
}

// Draws the balls unless those of the current beat are drawn. A loop rather
// than an if, so that pixels which need no drawing leave it.
void balls_ready()
{
    for(int k = 0; k < 1 && (!ballsDrawn || ballsBeat != nBeats); ++k) draw_balls();
}

// The world: the tiled floor (material 0) and the three balls, each a coloured
// core (material 1) inside a perforated skin (material 2).
void main_scene(in vec3 x, out vec2 sdf)
{
    // The floor rises by 0.005 into ridges along the tile borders.
    float g;
    vec2 cell;
    dhexagonpattern(psize * x.xy, g, cell);
    g = abs(g / psize) - .01;
    sdf = vec2(mix(x.z, x.z - .005, sm(g)), 0.);

    // The balls stand on a plane lifted with the pulse.
    x.z -= rs * iScale;
    balls_ready();

    for(int i = 0; i < 3; ++i)
    {
        vec3 centre = ballCentre[i];
        float radius = ballRadius[i];
        float l = length(x - centre);

        // The skin lies at most 0.011 outside the core (|m| <= 1). A ball
        // whose core is more than 0.012 farther than the nearest surface so
        // far loses both unions to it: its noise need not be evaluated.
        for(int k = 0; k < 1 && !(l - radius - .012 > sdf.x); ++k)
        {
            // The skin's holes follow noise over angles about the frame's z
            // axis. acos is defined up to |x.z| = 1 only; higher up (where
            // only mirror rays that have left every object still march) the
            // pattern continues with its values at the poles.
            vec2 pt = vec2(atan(x.y, x.x), acos(clamp(x.z, -1., 1.)) / rs / ballHeight[i]);
            float m;
            mfnoise(vec2(2., 1.) * pt, 3., 300., .15, m);
            m = -1. + 2. * sm(m);

            add(sdf, vec2(l - radius, 1.), sdf);
            add(sdf, vec2(l - radius - .01 * m - .001, 2.), sdf);
        }
    }
}

#define MARCH_EPSILON 1e-4
#include "lib/include/march.glsl"
#include "lib/include/march_clear.glsl"
#include "lib/include/normal.glsl"

// Whether main_scene gives s.x >= 0.05 at x: the floor is at least z - 0.005
// away, each ball at least its core's distance less the skin's reach of 0.011.
bool clear_of_all(in vec3 x)
{
    balls_ready();
    vec3 y = x - vec3(0., 0., rs * iScale);
    bool clear = x.z > .0552;
    for(int i = 0; i < 3; ++i) clear = clear && length(y - ballCentre[i]) - ballRadius[i] > .0622;
    return clear;
}

normal(main_normal, main_scene)
// The view ray steps by the limit 0.05 without evaluating the world while it
// is clear of everything by that much.
march_clear(march_main, main_scene, x.z > 12., min(s.x, 5e-2), 5e-2, clear_of_all(x), false)
march(march_reflected, main_scene, x.z > 12., s.x)
march(march_shadow, main_scene, x.z > zup, s.x)

// The balls' core colour: a rainbow over space and time.
void colorize_balls(in vec3 x, in vec3 n, inout vec3 col)
{
    col = .5 + .5 * cos(iTime + x + vec3(0., 2., 4.));
}

// The tile colour: every tile its own grey between 0.6 and 1, drawn anew on
// every beat, with borders of grey 0.7.
void colorize_floor(in vec3 x, in vec3 n, inout vec3 col)
{
    float g, k;
    vec2 cell;
    dhexagonpattern(psize * x.xy, g, cell);
    g = abs(g / psize) - .01;
    rand(cell + nBeats, k);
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
    }
    else if(s.y == 1.)
    {
        vec3 a, b;
        colorize_balls(x, n, a);
        colorize_balls(x + mix(.5, 2., iScale), n, b);
        // The blend's lower edge rises with the pulse. At the pulse's peak the
        // edges meet and the blend is the limit of the ramp: b only where |n.x|
        // reaches 1.
        float blend = iScale < 1. ? smoothstep(iScale, 1., abs(n.x)) : step(1., abs(n.x));
        col = mix(a, b, blend);
        // The diffuse weight alternates every half second.
        float f = fract(iTime) <= .5 ? 1. : .5;
        col = .1 * col + f * col * diffuse + 1.1 * col * specular;
    }
    else if(s.y == 2.)
    {
        col = .15 * c.xxx;
        col = .1 * col + 1.1 * col * diffuse + 1.1 * col * specular;
    }
}

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    vec2 uv = (fragCoord - .5 * iResolution) / iResolution.y;

    nbeats(35.8321 + iTime, nBeats);
    scale(35.8321 + iTime, iScale);
    zup = .4;

    // Camera above and in front of the origin, looking at it.
    vec3 o = c.yzx,
        r = c.xyy,
        u = cross(normalize(-o), -r),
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
        if(i < 250 && x.z < .2) col *= .3;
    }

    col = 4. * col * col;
    fragColor = vec4(clamp(col, 0., 1.), 1.);
}

void main()
{
    mainImage(gl_FragColor, gl_FragCoord.xy);
}
