// mfnoise: a fractal sum of lfnoise octaves at the frequencies d, 2d, 4d, ... below b,
// the amplitude falling by the factor e per octave, divided by the sum of the
// amplitudes so that the result stays in [-1, 1]. Needs d < b (at least one octave).
// Needs lfnoise (defined or declared before this text).
void mfnoise(in vec2 x, in float d, in float b, in float e, out float n)
{
    n = 0.;
    float g = 1., m = 0., l;
    for(float f = d; f < b; f *= 2.)
    {
        lfnoise(f * x, l);
        n += g * l;
        g *= e;
        m += 1.;
    }
    n *= (1. - e) / (1. - pow(e, m));
}
