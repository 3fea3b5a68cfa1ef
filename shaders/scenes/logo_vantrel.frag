#version 130
// Scene "Logo Vantrel", the opening: the logo cube at three nested sizes,
// hollow, inside a large room. The camera starts at the face of the smallest
// copy, pulls back through the two larger ones, swings about to an oblique
// view and turns away; the picture rises from black (through the flat logo
// green) and ends in white.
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

// Beat rows linked with this one; both take show time. Nothing in this scene
// depends on their results.
void scale(in float time, out float s);
void nbeats(in float time, out float n);

// Library and logo rows linked with this one.
void dbox3(in vec3 x, in vec3 b, out float d);
void rot3(in vec3 p, out mat3 rot);
void stroke(in float d0, in float s, out float d);
void add(in vec2 sda, in vec2 sdb, out vec2 sdf);
void dboxvantrel(in vec3 x, in float size, out vec2 sdf);
void normal(in vec3 x, out vec3 n, in float dx);

const vec3 c = vec3(1., 0., -1.);
const float pi = acos(-1.);
const vec3 logoGreen = vec3(.36, .68, .27);

float nBeats, iScale;

// The world: three logos of half-edge 0.1, 1 and 10 as shells 0.002 thick,
// inside a room (material 2) that is a cube of half-edge 100.
void scene(in vec3 x, out vec2 sdf)
{
    mat3 r;
    vec2 sda;

    // x1 = (x.y, x.z, x.x): the small logo, centred at (0, -0.1, 0).
    rot3(vec3(-.5 * pi, 0., .5 * pi), r);
    vec3 x1 = r * x;
    dboxvantrel(x1 + .1 * c.xyy, .5, sdf);

    // x2 = (x.z, -x.x, -x.y): the middle logo, centred at the origin.
    rot3(vec3(.5 * pi, 0., .5 * pi), r);
    vec3 x2 = r * x1;
    dboxvantrel(x2, 5., sda);
    add(sdf, sda, sdf);

    // x3 = (x.y, x.x, -x.z): the large logo, centred at (2, 0, 0).
    rot3(vec3(.5 * pi, -.5 * pi, .5 * pi), r);
    vec3 x3 = r * x2;
    dboxvantrel(x3 - 2. * c.yxy, 50., sda);
    add(sdf, sda, sdf);

    stroke(sdf.x, .001, sdf.x);

    float room;
    dbox3(x3, 100. * c.xxx, room);
    add(sdf, vec2(-room, 2.), sdf);
}

// Marches from o along dir for at most N full steps; x and s are those of the
// last point evaluated, a hit when s.x < 1e-4. There is no maximum distance.
void march_world(in vec3 o, in vec3 dir, in float d, in int N, out vec3 x, out vec2 s)
{
    for(int i = 0; i < N; ++i)
    {
        x = o + d * dir;
        scene(x, s);
        if(s.x < 1e-4) return;
        d += s.x;
    }
}

// The camera at iTime: it backs away along +z until 6 s, swings about the
// origin from 6 to 7.5 s and turns its view from 10 to 11 s.
void camera(in vec2 uv, out vec3 o, out vec3 dir)
{
    mat3 ra, rb;
    rot3(clamp((iTime - 6.) / 1.5, 0., 1.) * vec3(-5.7884463, 2.4242211, .3463173), ra);
    rot3(clamp(iTime - 10., 0., 1.) * (vec3(-2. * pi + 5.7884463, -2.4242211, -.3463173) + pi * c.xyy), rb);
    float z0 = mix(mix(mix(-.005, 1., clamp(iTime / 2., 0., 1.)),
                       10., clamp((iTime - 2.) / 2., 0., 1.)),
                   100., clamp((iTime - 4.) / 2., 0., 1.));
    o = ra * vec3(0., 0., z0);
    dir = rb * ra * normalize(vec3(uv, -1.));
}

// The colour of a hit of material s.y at x with normal n, seen along dir, lit
// from the centre of the nested logos.
void illuminate(in vec3 x, in vec3 n, in vec3 dir, in vec2 s, out vec3 col)
{
    vec3 l = normalize(x + .1 * n);
    vec3 r = reflect(-l, n);
    float diffuse = abs(dot(l, n)), specular = abs(dot(r, dir));
    specular = specular * specular * specular;
    if(s.y == 1.)
        col = logoGreen * (.3 + .4 * diffuse + .6 * specular);
    else
        col = .7 * (.5 + .4 * diffuse + .8 * specular) * c.xxx;
}

// The colour of the ray from o along dir before the fades: white where it
// misses, the lit material where it hits, and on material 2 one mirror bounce.
void trace(in vec3 o, in vec3 dir, out vec3 col)
{
    vec3 x, n;
    vec2 s;
    march_world(o, dir, 0., 650, x, s);
    if(s.x >= 1e-4)
    {
        col = c.xxx;
        return;
    }

    normal(x, n, 5e-4);
    illuminate(x, n, dir, s, col);
    if(s.y == 2.)
    {
        vec3 x1, n1, c1;
        vec2 s1;
        vec3 dir1 = reflect(dir, n);
        march_world(x, dir1, .1, 150, x1, s1);
        if(s1.x < 1e-4)
        {
            normal(x1, n1, 5e-4);
            illuminate(x1, n1, dir1, s1, c1);
            col = mix(col, clamp(c1, 0., 1.), .2);
        }
        col = clamp(col, 0., 1.);
    }
}

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    nbeats(iTime, nBeats);
    scale(iTime, iScale);

    float a = iResolution.x / iResolution.y;
    vec2 uv = fragCoord / iResolution.y - .5 * vec2(a, 1.);

    vec3 o, dir, col;
    camera(uv, o, dir);
    trace(o, dir, col);

    // Fades, in this order: towards white from 11 s, in from the flat logo
    // green during the first second, fully white at 12 s, up from black over
    // the first five seconds.
    col = mix(col, c.xxx, smoothstep(0., 1., iTime - 11.));
    col = mix(logoGreen, col, clamp(iTime, 0., 1.));
    col = mix(col, c.xxx, clamp(iTime - 11., 0., 1.));
    col = mix(c.yyy, col, smoothstep(0., 5., iTime));

    fragColor = vec4(clamp(col, 0., 1.), 1.);
}

void main()
{
    mainImage(gl_FragColor, gl_FragCoord.xy);
}
