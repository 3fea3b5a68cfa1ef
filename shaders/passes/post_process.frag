#version 130
// The post-process pass: the common look laid over every scene frame. A dark
// band across the top (behind the overlay's text line), a faint grid of
// flickering cells, drifting scan lines with a blue-green tint and, from the
// start of the scene "Scale Balls" on, a brightness pulse on every beat.
uniform float iFSAA; // set by the host for every pass; this one does not read it
uniform vec2 iResolution;
uniform sampler2D iChannel0;
uniform float iTime;

const vec3 c = vec3(1., 0., -1.);
float nBeats, iScale;

// Beat rows linked with this one; both take show time.
void scale(in float time, out float s);
void nbeats(in float time, out float n);

#include "lib/include/rand.glsl"
#include "lib/include/lfnoise.glsl"
#include "lib/include/sm.glsl"

void main()
{
    vec2 p = gl_FragCoord.xy;
    vec2 uv = (p - .5 * iResolution) / iResolution.y;
    vec3 col = texture(iChannel0, p / iResolution).rgb;

    // Dark band 0.41 <= uv.y <= 0.49, keeping 30 % of the colour.
    col = mix(col, .3 * col, sm(abs(uv.y - .45) - .04));

    // Cells of 0.025: each pulled towards (r > 0) or pushed away from (r < 0)
    // white with a cross of mid-grey through its centre, by the cell's noise.
    vec2 cell = mod(uv, .025);
    vec2 q = abs(cell - .0125);
    float r;
    lfnoise(uv - cell - iTime, r);
    col = mix(col, (1. - sm(min(q.x, q.y))) * c.xxx, .1 * r);

    // Scan lines.
    col += vec3(0., .05, .1) * sin(1050. * uv.y + 5. * iTime);

    // Beat pulse, from 35.8321 s on.
    scale(iTime, iScale);
    col += .3 * col * iScale * step(35.8321, iTime);

    gl_FragColor = vec4(clamp(col, 0., 1.), 1.);
}
