#version 130
// dtime: signed distance to a clock "mm:ss" of the whole seconds of num, in
// the character slots 0 to 4 (slot n centred at ((2n - 0.7) size, 0), glyphs
// drawn at 0.7 size).
void dglyph(in vec2 x, in float ordinal, in float size, out float dst);

void dtime(in vec2 x, in float num, in float size, out float dst)
{
    // Tens and units of minutes, tens and units of seconds.
    float t = floor(num);
    vec4 digits;
    digits.x = floor(t / 600.);
    t -= 600. * digits.x;
    digits.y = floor(t / 60.);
    t -= 60. * digits.y;
    digits.z = floor(t / 10.);
    t -= 10. * digits.z;
    digits.w = floor(t);

    // One glyph call in a loop: five inlined copies of dglyph take the shader
    // compiler tens of seconds.
    float d = 1., da;
    for(float n = 0.; n < 5.; n += 1.)
    {
        float code = n == 2. ? 58. : 48. + (n < 2. ? digits[int(n)] : digits[int(n) - 1]);
        dglyph(x - vec2((2. * n - .7) * size, 0.), code, .7 * size, da);
        d = min(d, da);
    }
    dst = d;
}
