#version 130
// The text overlay pass: a small box filter over the picture (n x n taps for
// the FSAA factor n^2), then the show's fixed text: the top bar with the five
// credit lines, the group tag, the clock and the millisecond counter; the
// caption between 8 and 11 s; and a thin black frame around the picture.
uniform float iFontWidth; // read by rshort
uniform float iTime;
uniform vec2 iResolution;
uniform sampler2D iChannel0;
uniform sampler2D iFont; // read by rshort
uniform float iFSAA;

const vec3 c = vec3(1., 0., -1.);
float a;                 // aspect ratio of the frame
float nBeats, iScale;

// Beat rows linked with this one; both take show time.
void scale(in float time, out float s);
void nbeats(in float time, out float n);

// Text and shape rows linked with this one.
void dstring(in vec2 x, in float ordinal, in float size, out float dst);
void dint(in vec2 x, in float num, in float size, in float ndigits, out float dst);
void dtime(in vec2 x, in float num, in float size, out float dst);
void dbox(in vec2 x, in vec2 b, out float d);
void stroke(in float d0, in float s, out float d);

#include "lib/include/sm.glsl"

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    a = iResolution.x / iResolution.y;
    vec2 uv = fragCoord / iResolution.y - .5 * vec2(a, 1.);
    nbeats(iTime, nBeats);
    scale(iTime, iScale);

    // The colour lives in .gba; .r is never read.
    vec4 col = c.yyyy;

    // Box filter three pixels wide: n x n taps evenly spaced over +-1.5 pixels
    // (one tap on the pixel itself for n = 1). A factor below 1 (0 when the
    // settings report no selection) filters as 1: the picture passes unchanged.
    int n = int(floor(sqrt(max(iFSAA, 1.)) + .5));
    float bound = float(n - 1), spacing = 3. / max(bound, 1.);
    for(int i = 0; i < n; ++i)
        for(int j = 0; j < n; ++j)
        {
            vec2 offset = (vec2(float(i), float(j)) - .5 * bound) * spacing;
            col.gba += texture(iChannel0, (fragCoord + offset) / iResolution).rgb;
        }
    col.gba /= float(n * n);

    float d, da;

    // Top bar.
    if(uv.y > .38)
    {
        // Five credit lines, strings 4 to 8, one under the other.
        d = 1.;
        for(int k = 0; k < 5; ++k)
        {
            float m = 4. - 2. * float(k);
            dstring(uv - .45 * vec2(-.55 * a, 1. + m * .008), 4. + float(k), .004, da);
            d = min(d, da);
        }
        col.gba = mix(col.gba, c.xxx, sm(d));

        // The group tag, half white, with a light green outline.
        dstring(uv - .45 * vec2(-.85 * a, 1.), 2., .02, d);
        col.gba = mix(col.gba, mix(col.gba, c.xxx, .5), sm(d));
        stroke(d - .002, .002, d);
        col.gba = mix(col.gba, vec3(1., .4, .39).grb, sm(d));

        // Clock: minutes and seconds of show time.
        dtime(uv - .45 * vec2(.975 * a, 1.03), iTime, .01, d);
        col.gba = mix(col.gba, c.xxx, sm(d));

        // Milliseconds, drawn hollow.
        dint(uv - .45 * vec2(.975 * a, .98), floor(1000. * fract(iTime)), .01, 4., d);
        stroke(d - .001, .0005, d);
        col.gba = mix(col.gba, c.xxx, sm(d));
    }

    // Caption, growing in from 8 to 9 s and shrinking away from 10 to 11 s.
    if(iTime < 20.)
    {
        float sc = smoothstep(8., 9., iTime) * (1. - smoothstep(10., 11., iTime));
        dstring(uv - vec2(-.55, -.175), 9., .03, d);
        dstring(uv - vec2(-.55, -.225), 2., .03, da);
        d = mix(1., min(d, da), sc);
        col.gba = mix(col.gba, c.yyy, sm(d - .11));
        col.gba = mix(col.gba, c.xxx, sm(d));
        col.gba = mix(col.gba, c.xxx, sm(abs(d - .109) - .002));
    }

    // Frame: a black band on the screen's edge, its inner half visible.
    dbox(uv, .5 * vec2(a, 1.), d);
    stroke(d, .005, d);
    col.gba = mix(col.gba, c.yyy, sm(d));

    fragColor = vec4(col.gba, 1.);
}

void main()
{
    mainImage(gl_FragColor, gl_FragCoord.xy);
}
