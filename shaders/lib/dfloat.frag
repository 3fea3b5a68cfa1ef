#version 130
// dfloat: signed distance to num in scientific notation with six significant
// digits: an optional minus sign centred at the anchor, one digit, a decimal
// point, five digits, "e", an optional minus sign and two exponent digits.
// Character slot n is centred at ((2n - 0.7) size, 0); glyphs are drawn at
// 0.7 size. Zero (and anything below 1e-14) reads 0.00000e-15.
void dglyph(in vec2 x, in float ordinal, in float size, out float dst);

void dfloat(in vec2 x, in float num, in float size, out float dst)
{
    // The characters are listed first (code and offset of their centre along
    // x) and drawn by one loop at the end: a software renderer runs a call's
    // code for every pixel whether it draws there or not, so one call site
    // costs a ninth of the nine it would otherwise take.
    float ordinals[12], offsets[12];
    int count = 0;
    float index = 0.;

    if(num < 0.)
    {
        ordinals[count] = 45.;
        offsets[count++] = 0.;
        index = 1.;
        num = -num;
    }

    // Powers of ten are built by repeated multiplication, which is exact up to
    // 1e10, so that numbers at a power of ten do not lose their leading digit
    // to the rounding of pow().

    // The decimal exponent: the first k from -15 on with floor(num 10^k) != 0 gives e = -k.
    float e = -15.;
    for(float k = -15.; k < 15.; k += 1.)
    {
        float p = 1.;
        for(float j = 0.; j < abs(k); j += 1.) p *= 10.;
        if(floor(k < 0. ? num / p : num * p) != 0.)
        {
            e = -k;
            break;
        }
    }

    // Six digits from 10^e down, the decimal point after the first.
    for(float i = e; i > e - 6.; i -= 1.)
    {
        float p = 1.;
        for(float j = 0.; j < abs(i); j += 1.) p *= 10.;
        float digit = floor(i < 0. ? num * p : num / p);
        num -= i < 0. ? digit / p : digit * p;
        ordinals[count] = 48. + digit;
        offsets[count++] = (2. * index - .7) * size;
        index += 1.;
        if(i == e)
        {
            ordinals[count] = 46.;
            offsets[count++] = 2. * index * size;
            index += 1.;
        }
    }

    // The exponent: "e", its sign when negative, two digits.
    ordinals[count] = 101.;
    offsets[count++] = (2. * index - .7) * size;
    index += 1.;
    if(e < 0.)
    {
        ordinals[count] = 45.;
        offsets[count++] = (2. * index - .7) * size;
        index += 1.;
        e = -e;
    }
    float tens = floor(e / 10.);
    ordinals[count] = 48. + tens;
    offsets[count++] = (2. * index - .7) * size;
    index += 1.;
    ordinals[count] = 48. + e - 10. * tens;
    offsets[count++] = (2. * index - .7) * size;

    float d = 1., da;
    for(int k = 0; k < count; ++k)
    {
        dglyph(x - vec2(offsets[k], 0.), ordinals[k], .7 * size, da);
        d = min(d, da);
    }
    dst = d;
}
