#version 130
// dint: signed distance to the integer num, right-aligned in the ndigits + 1
// digit slots of the powers 10^ndigits down to 10^0; leading zeros stay blank.
// Character slot n is centred at ((2n - 0.7) size, 0); glyphs are drawn at
// 0.7 size. A negative num gets a minus sign centred at the anchor.
void dglyph(in vec2 x, in float ordinal, in float size, out float dst);

void dint(in vec2 x, in float num, in float size, in float ndigits, out float dst)
{
    if(num == 0.)
    {
        dglyph(x - vec2((2. * ndigits - .7) * size, 0.), 48., .7 * size, dst);
        return;
    }

    float d = 1., index = 0., da;
    if(num < 0.)
    {
        dglyph(x, 45., .7 * size, da);
        d = min(d, da);
        index = 1.;
        num = -num;
    }

    bool drawn = false;
    for(float i = ndigits; i >= 0.; i -= 1.)
    {
        // 10^i by repeated multiplication: exact, unlike pow().
        float p = 1.;
        for(float j = 0.; j < i; j += 1.) p *= 10.;
        float digit = floor(num / p);
        if(digit == 0. && !drawn)
        {
            index += 1.;
            continue;
        }
        drawn = true;
        num -= digit * p;
        dglyph(x - vec2((2. * index - .7) * size, 0.), 48. + digit, .7 * size, da);
        d = min(d, da);
        index += 1.;
    }
    dst = d;
}
