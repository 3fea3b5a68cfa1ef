#version 130
// The final output pass: copies the off-screen image to the window, lays the
// debug window with eight fader bars and their values over it while the debug
// view is on, and draws the thin black frame around the picture.
uniform float iFontWidth;
uniform float iTime;
uniform vec2 iResolution;
uniform sampler2D iChannel0;
uniform sampler2D iFont;
uniform int iShowDebugInfo;
uniform float iFader0;
uniform float iFader1;
uniform float iFader2;
uniform float iFader3;
uniform float iFader4;
uniform float iFader5;
uniform float iFader6;
uniform float iFader7;
uniform float iDial0;
uniform float iDial1;
uniform float iDial2;
uniform float iDial3;
uniform float iDial4;
uniform float iDial5;
uniform float iDial6;
uniform float iDial7;

const vec3 c = vec3(1., 0., -1.);
float a;

#include "lib/include/sm.glsl"

void dbox(in vec2 x, in vec2 b, out float d);
void stroke(in float d0, in float s, out float d);
void dfloat(in vec2 x, in float num, in float size, out float dst);
void addwindow(in vec2 uv, inout vec3 col, in vec2 dimensions);
void addprogressbar(in vec2 uv, inout vec3 col, in vec2 dimensions, in float progress);

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    a = iResolution.x / iResolution.y;
    vec2 uv = fragCoord / iResolution.y - .5 * vec2(a, 1.);
    vec4 col = vec4(1., texture(iChannel0, fragCoord / iResolution).rgb);

    // A loop rather than an if: llvmpipe runs an if's body even when no
    // pixel takes it, but leaves a loop at once when none is in it.
    for(int once = 0; once < 1 && iShowDebugInfo == 1; ++once)
    {
        addwindow(uv, col.gba, vec2(.72, .3));

        float faders[8] = float[8](iFader0, iFader1, iFader2, iFader3, iFader4, iFader5, iFader6, iFader7);
        float d = 1., da;
        for(int k = 0; k < 8; ++k)
        {
            float y = .2 - .05 * float(k);
            addprogressbar(uv - vec2(-.52, y), col.gba, vec2(.1, .015), faders[k]);
            dfloat(uv - vec2(-.38, y), faders[k], .009, da);
            d = min(d, da);
        }
        col.gba = mix(col.gba, c.xxx, sm(d));
    }

    float dc;
    dbox(uv, .5 * vec2(a, 1.), dc);
    stroke(dc, .005, dc);
    col.gba = mix(col.gba, c.yyy, sm(dc));

    fragColor = vec4(col.gba, 1.);
}

void main()
{
    mainImage(gl_FragColor, gl_FragCoord.xy);
}
