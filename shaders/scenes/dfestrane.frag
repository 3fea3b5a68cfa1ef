#version 130
// dfestrane: the Festrane logo of the greetings, concentric rings and ring
// arcs around the origin. The radii multiplied by r scale with it; 0.11, 0.24
// and 0.41 do not. An arc is its ring's distance where the angle lies in the
// closed range, and adds nothing elsewhere.
void dfestrane(in vec2 x, in float r, out float dst)
{
    const float pi = 3.14159265;
    float l = length(x), p = atan(x.y, x.x);

    float k0 = abs(l - .11) - .03,
        k1 = abs(l - .16 * r) - .03,
        k2 = abs(l - .21 * r) - .02,
        k3 = abs(l - .35 * r) - .03,
        k4 = abs(l - .45 * r) - .02;

    // The full inner ring.
    float d = abs(l - .07 * r) - .02;

    if(p >= -2.73 && p <= -1.71) d = min(d, k0);

    if(p >= 2.82 && p <= 3.08) d = min(d, k1);
    if(p >= .81 && p <= 1.47) d = min(d, k1);
    if(p >= -1.19 && p <= -.43) d = min(d, k1);

    if(p >= -pi && p <= -2.88) d = min(d, k2);
    if(p >= 2.38 && p <= pi) d = min(d, k2);
    if(p >= .51 && p <= 2.1) d = min(d, k2);
    if(p >= -1.6 && p <= .3) d = min(d, k2);

    d = min(d, abs(l - .24) - .02);

    if(p >= -pi && p <= -2.18) d = min(d, k3);
    if(p >= -1.7 && p <= -1.23) d = min(d, k3);
    if(p >= -.78 && p <= -.58) d = min(d, k3);
    if(p >= -.29 && p <= 0.) d = min(d, k3);
    if(p >= 1.06 && p <= 1.25) d = min(d, k3);
    if(p >= .5 * pi && p <= 1.99) d = min(d, k3);

    d = min(d, abs(l - .41) - .03);

    if(p >= .04 && p <= 1.04) d = min(d, k4);
    if(p >= -2.34 && p <= -2.2) d = min(d, k4);

    dst = d - .005;
}
