#version 130
// rshort: one 16-bit word of the font blob. The blob lies in the font texture
// as 26 x 26 RGBA8 texels, two little-endian words per texel: the even word in
// red (low byte) and green (high byte), the odd word in blue and alpha.
uniform float iFontWidth;
uniform sampler2D iFont;

void rshort(in float off, out float val)
{
    float hilo = mod(off, 2.);
    float t = off / 2.;
    vec4 texel = texelFetch(iFont, ivec2(int(mod(t, iFontWidth)), int(floor(t / iFontWidth))), 0);
    vec2 lohi = hilo == 0. ? texel.rg : texel.ba;
    val = round(255. * lohi.x + 65280. * lohi.y);
}
