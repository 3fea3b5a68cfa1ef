#version 130
// The loading bar: a ray-marched close-up of a floor whose surface is a net of
// glowing red and yellow cell borders under a thin glassy layer, seen
// obliquely from above, with a capsule-shaped bar across the middle of the
// screen that fills from left to right with iProgress. The picture changes
// only with the progress and the screen size.
uniform vec2 iResolution;
uniform float iProgress;

// Library rows linked with this one.
void rand(in vec2 x, out float n);
void lfnoise(in vec2 t, out float n);
void smoothmin(in float a, in float b, in float k, out float dst);
void dsmoothvoronoi(in vec2 x, in float smoothness, out float d, out vec2 z);
void zextrude(in float z, in float d2d, in float h, out float d);
void add(in vec2 sda, in vec2 sdb, out vec2 sdf);
void dlinesegment(in vec2 x, in vec2 p1, in vec2 p2, out float d);

const vec3 c = vec3(1., 0., -1.);

#include "lib/include/sm.glsl"

// The world: the floor plane z = -0.01 with walls along the borders of a
// coarse and a fine layer of smoothed Voronoi cells (material 3), and a glassy
// layer 0.002 thick lying 0.01 above that surface (material 1).
void main_scene(in vec3 x, out vec2 sdf)
{
    vec2 na, z;
    lfnoise(12. * x.xy, na.x);
    lfnoise(12. * x.xy - 1337., na.y);
    na = .5 + .5 * na;

    // Coarse cells: walls 0.02 high along their borders.
    float v, d;
    dsmoothvoronoi(12. * x.xy - .8 * na, .3, v, z);
    v /= 12.;
    v = abs(v) - .0001;
    zextrude(x.z + .01, v, .02, v);

    d = x.z + .01;
    smoothmin(d, v, .06 * na.x, d);

    // Fine cells, blended into the coarse ones.
    dsmoothvoronoi(32. * x.xy - 2.4 * na, .3, v, z);
    v /= 32.;
    v = abs(v) - .0001;
    zextrude(x.z + .01 + d, v, .001, v);
    smoothmin(d, v, .018 * na.y, d);

    sdf = vec2(abs(d - .01) - .001, 1.);
    add(sdf, vec2(d, 3.), sdf);
}

#define MARCH_EPSILON 5e-4
#include "lib/include/march.glsl"
#include "lib/include/normal.glsl"

normal(main_normal, main_scene)
march(march_main, main_scene, x.z > 6.2, min(s.x, .008))
march(march_reflected, main_scene, x.z > 6.2, min(s.x, .01))

// The same two cell layers in 2D: a red glow around the cell borders under
// sharp yellow lines on them. The widths follow the screen height because sm
// is used on floor distances.
void floor_texture(in vec2 u, out vec3 col)
{
    vec2 na, z;
    lfnoise(12. * u, na.x);
    lfnoise(12. * u - 1337., na.y);
    na = .5 + .5 * na;

    float d, v;
    dsmoothvoronoi(12. * u - .8 * na, .3, d, z);
    d = abs(d / 12.) - .0001;
    dsmoothvoronoi(32. * u - 2.4 * na, .3, v, z);
    v = abs(v / 32.) - .0001;
    smoothmin(d, v, .018 * na.y, d);

    col = mix(c.yyy, 2. * vec3(.83, .02, .02), sm(d / 2.5));
    col = mix(col, 2. * vec3(.83, .82, .02), sm(d));
}

// Ambient, diffuse and squared specular light from direction l on the surface
// colour of material s.y: the cell texture on the glassy layer, white on the
// floor. Other materials leave col as it is.
void illuminate(in vec3 x, in vec3 n, in vec3 dir, in vec3 l, inout vec3 col, in vec2 s)
{
    if(s.y == 1.)
        floor_texture(x.xy, col);
    else if(s.y == 3.)
        col = c.xxx;
    else
        return;
    float r = abs(dot(reflect(l, n), dir));
    col = .1 * col + .1 * col * dot(l, n) + 1.1 * col * r * r;
}

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    vec2 uv = (fragCoord - .5 * iResolution) / iResolution.y;

    // A fixed camera at (0, -1, 1) looking at the origin.
    vec3 o = c.yzx,
        r = c.xyy,
        t = c.yyy,
        u = cross(normalize(t - o), -r),
        dir = normalize(uv.x * r + uv.y * u - o),
        l = normalize(c.xzx),
        x, n,
        col = c.yyy;
    vec2 s;
    int i, N = 250;

    // The march starts where the ray reaches the height z = 0.2.
    float d = -(o.z - .2) / dir.z;
    march_main(x, o, d, dir, N, i, s);

    if(i < N)
    {
        main_normal(x, n, 5e-4);
        illuminate(x, n, dir, l, col, s);

        // Up to two further bounces: through the glassy layer, off the floor.
        o = x;
        d = .01;
        vec3 c1 = c.yyy;
        for(int j = 0; j < 2; ++j)
        {
            if(s.y == 1.)
                dir = refract(dir, n, .995);
            else if(s.y == 3.)
                dir = reflect(dir, n);
            else
                break;
            march_reflected(x, o, d, dir, N, i, s);
            if(i < N)
            {
                main_normal(x, n, 5e-5);
                illuminate(x, n, dir, l, c1, s);
                col = (s.y == 1.) ? mix(col, c1, .1) : c1;
            }
            o = x;
            d = .01;
        }
    }

    // Contrast curve.
    col = 2. * col * col;

    // The bar's frame: the picture darkened inside a capsule of radius 0.05,
    // a white outline on its edge and two grey hairlines, 0.039 and 0.061
    // from the axis.
    float db;
    dlinesegment(uv, vec2(-.4, 0.), vec2(.4, 0.), db);
    col = mix(col, .1 * col, sm(db - .05));
    db = abs(db - .05) - .005;
    col = mix(col, c.xxx, sm(db));
    db = abs(db - .006) - .001;
    col = mix(col, .5 * c.xxx, sm(db));

    // The fill: a capsule of radius 0.04 from x = -0.4 to 0.8 iProgress - 0.4,
    // grey below the axis to white above it.
    dlinesegment(uv, vec2(-.4, 0.), vec2(.8 * iProgress - .4, 0.), db);
    db -= .04;
    col = mix(col, (.7 + .3 * uv.y / .05) * c.xxx, sm(db));

    fragColor = vec4(clamp(col, 0., 1.), 1.);
}

void main()
{
    mainImage(gl_FragColor, gl_FragCoord.xy);
}
