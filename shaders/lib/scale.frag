#version 130
// scale: a pulse in [0, 1] once per beat of the tempo map, peaking 0.3 s before
// the middle of each beat, rising over b/12 and falling over b/4 (b the beat
// length). The pulses fade out over the two seconds after 92.9749 s.
// The first segment also covers the time before 0 and the last one the time after
// the map's end (where the fade-out has ended and the pulse is 0).
void scale(in float iTime, out float s)
{
    float u;
    if(iTime < 25.7143)
    {
        u = mod(iTime + .3 - 0.0, .535675) - .2678375;
        s = smoothstep(-.04463958333333334, 0., u) * (1. - smoothstep(0., .13391875, u));
    }
    if(25.7143 <= iTime && iTime < 30.2426)
    {
        u = mod(iTime + .3 - 25.7143, .566) - .283;
        s = smoothstep(-.04716666666666667, 0., u) * (1. - smoothstep(0., .1415, u));
    }
    if(30.2426 <= iTime && iTime < 35.0426)
    {
        u = mod(iTime + .3 - 30.2426, .59995) - .299975;
        s = smoothstep(-.04999583333333333, 0., u) * (1. - smoothstep(0., .1499875, u));
    }
    if(35.0426 <= iTime && iTime < 35.8321)
    {
        u = mod(iTime + .3 - 35.0426, .197375) - .0986875;
        s = smoothstep(-.016447916666666667, 0., u) * (1. - smoothstep(0., .04934375, u));
    }
    if(35.8321 <= iTime)
    {
        u = mod(iTime + .3 - 35.8321, .35715) - .178575;
        s = smoothstep(-.0297625, 0., u) * (1. - smoothstep(0., .0892875, u));
        s *= 1. - smoothstep(92.9749, 94.9749, iTime);
    }
}
