// Drum voices, chosen by the drum number `drum` of a drum track's note. Each
// sets drumL (at time _t) and drumR (at _t2 unless stated).

// Family K: a triangle swept from f0 to f1 Hz in t1 seconds and cut at d1
// seconds; a noise-modulated copy of the sweep decaying at k1 (A2 is its level
// and its noise amount); a noise band fading out over w2 seconds from d2 on;
// two noise bands decaying at k3 and k4; all under an attack of a seconds.
float drumK(float tau, float A1, float t1, float f0, float f1, float d1, float A2, float A3, float r1, float k1,
            float A4, float r2, float w2, float d2, float A5, float r3, float k3, float A6, float r4, float k4, float a)
{
    float ph = drop_phase(tau, t1, f0, f1);
    float T1 = clamp(A1 * _tri(ph), -1., 1.) * (1. - smstep(-.001, 0., tau - d1));
    float T2 = A2 * clamp(A3 * _tri(ph + A2 * lpnoise(tau, r1)), -1., 1.) * exp(-k1 * tau);
    float T3 = A4 * lpnoise(tau, r2) * (1. - smstep(0., w2, tau - d2));
    float T4 = A5 * lpnoise(tau, r3) * exp(-tau * k3);
    float T5 = A6 * lpnoise(tau, r4) * exp(-tau * k4);
    return (T1 + T2 + T3 + T4 + T5) * smstep(0., a, tau);
}

float drum21(float tau)
{
    return drumK(tau, 1.09, .08, 249., 77., .04, .97, .99, 9855., 21.22, .03, 10655., .58, .81, .71, 7520., 16.22,
                 .57, 4386., 29.48, .005);
}
float drum32(float tau)
{
    return drumK(tau, 2.65, .06, 205., 52., .09, .91, .95, 8869., 14.86, .04, 16440., .77, .52, .16, 1524., 6.23,
                 .07, 5944., 13.51, .004);
}
float drum44(float tau)
{
    return drumK(tau, 1.42, .02, 261., 53., .28, .86, .04, 3210., 20.77, .03, 2325., .42, .01, .28, 4276., 14.57,
                 .72, 3219., 9.93, .007);
}
float drum45(float tau)
{
    return drumK(tau, 1.43, .182, 153.909, 76.006, .152, 1.428, .707, 760.989, 8.556, .066, 13562.653, .24, .088,
                 .724, 4127.819, 3.662, .295, 7269.681, 2.313, .05);
}
float drum48(float tau)
{
    return drumK(tau, 2.27, .03, 241., 72., .01, .91, .9, 8164., 20.76, .05, 10466., .18, .56, .56, 7123., 5.45, .11,
                 1134., 13.82, .004);
}
float drum49(float tau)
{
    return drumK(tau, .55, .01, 192., 54., .09, .8, .84, 5057., 6.09, .05, 12188., .27, .56, .89, 3778., 13.78, .08,
                 5266., 15.79, .008);
}
float drum50(float tau)
{
    return drumK(tau, 2.7, .07, 279., 33., .14, 2., .29, 3537., 26.74, .02, 1391., .71, .27, 0., 8614., 3.08, 0.,
                 3743., 38.19, .006);
}

// Drum 38: a K variant whose second term adds noise after the triangle, and
// a K layer.
float drum38a(float tau)
{
    float ph = drop_phase(tau, .06, 308., 80.);
    float T1 = clamp(1.32 * _tri(ph), -1., 1.) * (1. - smstep(-.001, 0., tau - .15));
    float T2 = .82 * clamp(.49 * _tri(ph) + .082 * lpnoise(tau, 4595.), -1., 1.) * exp(-1.97 * tau);
    float T3 = .09 * lpnoise(tau, 4032.) * (1. - smstep(0., .97, tau - .79));
    float T4 = .1 * lpnoise(tau, 1111.) * exp(-tau * 12.69);
    float T5 = .16 * lpnoise(tau, 7795.) * exp(-tau * 1.08);
    return (T1 + T2 + T3 + T4 + T5) * smstep(0., .003, tau);
}
float drum38b(float tau)
{
    return drumK(tau, 1.35, .07, 244., 112., .09, .27, .03, 5148., 24.07, 0., 1959., .98, .64, .43, 8238., 25.54, .11,
                 3803., 10.51, .006);
}
float drum38(float tau) { return vel * (vel * drum38a(tau) + .5 * drum38b(tau)); }

// Family M: a noise burst plus two sweeps, the second on time scaled by X
// (far above the sample rate: what sounds of it is its sampled alias).
float drumM(float tau, float G, float c1, float r1, float c2, float r2, float c3, float r3, float a, float w, float d,
            float t1, float f0, float f1, float S1, float k1, float X, float S2, float k2)
{
    return G * (c1 * lpnoise(tau, r1) + c2 * lpnoise(tau, r2) + c3 * lpnoise(tau, r3)) *
               (smstep(0., a, tau) - smstep(0., w, tau - d)) +
           _sin(drop_phase(tau, t1, f0, f1)) * exp(-tau * k1) * S1 +
           _sin(drop_phase(tau * X, t1, f0, f1)) * exp(-tau * k2) * S2;
}
float drum27(float tau)
{
    return drumM(tau, .61, 0., 385., 0., 2973., 0., 1554., .01, .54, .02, .03, 638., 304., .1, 9.7, 1541., .91, 2.8);
}
float drum46(float tau)
{
    return drumM(tau, .837, .541, 2041.774, .798, 8260.482, .931, 8317.984, .007, .37, .05, .033, 464.443, 270.029,
                 .841, 32.249, 659.983, .618, 33.);
}

float drum12(float tau)
{
    return vel * 1.2 * fract(sin(tau * 100. * .5) * 50000. * .5) * doubleslope(tau, 0., .03, .1) * exp(-13. * Bprog);
}

float drum20(float tau)
{
    return vel * .79 * lpnoise(tau, 1. + 3.31 * tau) * (smstep(0., .001, tau) - smstep(0., .018, tau - .196));
}

// Drum 29 (boom): four piecewise-linear envelopes of the note's time.
float _BOOMENV0(float t)
{
    if (t <= .019)
        return linmix(t, 52.6316, 0., 0., 1.);
    if (t <= .244)
        return linmix(t, 4.4444, -.0844, 1., .274);
    if (t <= 1.2)
        return linmix(t, 1.046, -.2552, .274, 0.);
    return 0.;
}
float _BOOMENV1(float t)
{
    if (t <= .147)
        return linmix(t, 6.8027, 0., 0., 1.);
    if (t <= .488)
        return linmix(t, 2.9326, -.4311, 1., .417);
    if (t <= 1.058)
        return linmix(t, 1.7544, -.8561, .417, 0.);
    return 0.;
}
float _BOOMENV2(float t)
{
    if (t <= .259)
        return linmix(t, 3.861, 0., 0., 1.);
    if (t <= .868)
        return linmix(t, 1.642, -.4253, 1., .464);
    if (t <= 1.947)
        return linmix(t, .9268, -.8044, .464, 0.);
    return 0.;
}
float _BOOMENV3(float t)
{
    if (t <= .62)
        return linmix(t, 1.6129, 0., 0., 1.);
    if (t <= 1.899)
        return linmix(t, .7819, -.4848, 1., 0.);
    return 0.;
}

// The boom with its envelopes at _t and its oscillator and noises read at
// the given times.
float drum29(float tOsc, float t1, float t2, float t3)
{
    float E0 = _BOOMENV0(_t), E1 = _BOOMENV1(_t), E2 = _BOOMENV2(_t), E3 = _BOOMENV3(_t);
    float ph = drop_phase(tOsc, .046, 273.108, 73.441);
    float n = 1.7 * E0 * lpnoise(tOsc, 452.603);
    return vel * (E0 * 1.6 * (.5 * _sin_(ph, n) + .5 * _sin_(.983 * ph, n)) + E1 * 1.25 * lpnoise(t1, 452.603) +
                  E2 * 1.45 * lpnoise(t2, 212.15) + E3 * 1.85 * lpnoise(t3, 141.624));
}

// Sets drumL and drumR for the current note; a drum number without a voice
// leaves both at 0.
void drumVoice()
{
    if (drum == 12) {
        drumL = drum12(_t);
        drumR = drum12(_t2);
    } else if (drum == 20) {
        drumL = drum20(_t);
        drumR = drum20(_t2);
    } else if (drum == 21) {
        drumL = vel * drum21(_t);
        drumR = vel * drum21(_t2);
    } else if (drum == 27) {
        drumL = vel * drum27(_t);
        drumR = vel * drum27(_t2);
    } else if (drum == 29) {
        drumL = drum29(_t, _t, _t, _t);
        drumR = drum29(_t - .00089, _t - .00011, _t - .00173, _t - .002);
    } else if (drum == 32) {
        drumL = vel * drum32(_t);
        drumR = vel * drum32(_t2);
    } else if (drum == 38) {
        drumL = drum38(_t);
        drumR = drum38(_t2);
    } else if (drum == 44) {
        drumL = vel * drum44(_t);
        drumR = vel * drum44(_t2);
    } else if (drum == 45) {
        drumL = vel * drum45(_t);
        drumR = drumL;
    } else if (drum == 46) {
        drumL = vel * drum46(_t);
        drumR = drumL;
    } else if (drum == 48) {
        drumL = vel * drum48(_t);
        drumR = vel * drum48(_t2);
    } else if (drum == 49) {
        drumL = vel * drum49(_t);
        drumR = vel * drum49(_t2);
    } else if (drum == 50) {
        drumL = vel * .64 * drum50(_t);
        drumR = vel * .64 * drum50(_t2);
    }
}
