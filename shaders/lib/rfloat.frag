#version 130
// rfloat: one word of the font blob decoded as an IEEE 754 binary16 number
// (1 sign bit, 5 exponent bits with bias 15, 10 fraction bits). The blob holds
// no infinities or NaNs, so exponent 31 is an ordinary exponent here.
void rshort(in float off, out float val);

void rfloat(in float off, out float val)
{
    float d;
    rshort(off, d);
    float s = floor(d / 32768.);
    float exponent = floor(d / 1024. - 32. * s);
    float significand = d - 32768. * s - 1024. * exponent;
    if(exponent == 0.)
        val = (1. - 2. * s) * significand * 5.960464477539063e-08;
    else
        val = (1. - 2. * s) * (1. + significand * 9.765625e-4) * exp2(exponent - 15.);
}
