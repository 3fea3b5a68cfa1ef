// Instrument voices, chosen by the track's instrument number `syn`. Each sets
// synL (at time _t) and synR (the same expression at _t2); some replace the
// note's outer envelope `env` and the right channel's time `_t2` first.

// syn 10: waveshaped FM, one chorus copy at time tau.
float fmChorus10(float tau)
{
    float Q = QFM(tau, f, 0., .00787 * 127. * pow(vel, 12. * .00787), .00787 * 112. * pow(vel, 63. * .00787),
                  .00787 * 127. * pow(vel, 26. * .00787), .00787 * 96. * pow(vel, 120. * .00787), .5, 1., 1.5, 1.,
                  .00787 * 0., .00787 * 0., .00787 * 0., .00787 * 50., 8.);
    return waveshape(clip(1.6 * Q), .3, .2, .8, .4, .8, .8);
}

float voice10(float time)
{
    float sum = 0.;
    for (int k = 0; k < 3; ++k) {
        float d = .002 * float(k);
        sum += fmChorus10(time - d * (1. + 2. * _sin(.15 * time)));
    }
    return .8 * env_AHDSRexp(Bprog, L, .001, .3, .1, 1., .3) * sum;
}

float voice22(float time)
{
    float e = exp(-11. * Bprog);
    float saw = 2. * fract(3.97 * f * time) - 1.;
    float sq = clip(4. * _sq_(1.99 * f * time, .3 + 2. * vel + .2 * saw));
    float sustain = env_AHDSRexp(Bprog, L, .325, 1., .1, 1., .3);
    float term1 = e * env_AHDSRexp(Bprog, L, .01, 0., .1 + .5 * vel, .01, .4) *
                  sinshape(clip((1. + e) * _tri(f * time + .2 * env_AHDSRexp(Bprog, L, .5, 1., .1, 1., .1) * sq +
                                                .2 * vel * sustain * saw)),
                           .01 * aux * e, 5.);
    float term2 = .2 * env_AHDSRexp(Bprog, L, .001, 0., .05, 0., .8) * lpnoise(time, 6000. + 200. * pitch);
    float term3 = .4 * e * sustain * sq * env_AHDSRexp(Bprog, L, .001, 0., .2 + .2 * vel, .01, .4);
    return term1 + term2 + term3;
}

float voice109(float time)
{
    float Q = QFM(time, f, 0., .00787 * 125., .00787 * env_AHDSR(Bprog, L, .0001, .047, .01, .404, 0.) * 20.,
                  .00787 * env_AHDSR(Bprog, L, .0001, .151, .071, .069, 0.) * 110.,
                  .00787 * env_AHDSR(Bprog, L, .0001, .232, .08, .003, 0.) * 65., .999, 1.,
                  1. + .0799 * (.5 + .5 * _sin(.18 * Bprog)), 2., .00787 * 109., .00787 * 21., .00787 * 94.,
                  .00787 * 0., 11.);
    return pluck7short_vol(BT) *
           (vel * sinshape(Q, .03 * aux, 3.) * env_AHDSR(Bprog, L, .0001, .03, .167, .796, .114) +
            _sq_(.501 * f * time, .4 + .3 * (.5 + .5 * _sin(.8 * Bprog))) +
            .6 * clip((1. + .2 * aux) * _sin(.25 * f * time)));
}

float voice119(float time)
{
    return MADD(time, f, 0., 12, 1, .92, 2513. * env_AHDSRexp(Bprog, L, .31, 0., .1, 1., .3), 65.1, 1., 3., .008,
                .25, 0., 1.) *
           env_AHDSRexp(Bprog, L, .145 + aux, .13, .38, .27, .3);
}

// syn 133: FM, one chorus copy at time tau; the operator levels are set once
// per note.
float fm133(float tau, float LV2, float LV3, float LV4)
{
    return QFM(tau, f, 0., .00787 * 110., LV2, LV3, LV4, .5, 1., 1.001, 1., .00787 * 118., .00787 * 10.,
               .00787 * 103., .00787 * 83., 5.);
}

float voice133(float time)
{
    float LV2 = .00787 * env_AHDSRexp(Bprog, L, .195, .003, .035, .383, 0.) * 78.;
    float LV3 = .00787 * env_AHDSRexp(Bprog, L, .144, .062, .01, .425, 0.) * 47.;
    float LV4 = .00787 * env_AHDSRexp(Bprog, L, .003, .018, .18, .126, 0.) * 70.;
    float chorus = 1. + 3. * _sin(.1 * time);
    return (fm133(time, LV2, LV3, LV4) + fm133(time - .004 * chorus, LV2, LV3, LV4) +
            fm133(time - .008 * chorus, LV2, LV3, LV4)) *
           env_AHDSRexp(Bprog, L, .001, .034, .148, .677, .094);
}

float q1(float x) { return floor(24333. * x + .5) / 24333.; }
float q2(float x) { return floor(13400. * x + .5) / 13400.; }

float voice135(float time)
{
    float tau = time - .001 * (1. + 8.5 * _sin(.2 * time));
    return .4 * env_AHDSRexp(Bprog, L, .02, 0., .01, .9, .01) *
           (_sin(.5 * f * q1(time)) + _sin(.499 * f * q2(time)) + _sin(.5 * f * q1(tau)) +
            _sin(.499 * f * q2(tau))) *
           SUBvol(BT);
}

float voice137(float time)
{
    float e1 = env_AHDSRexp(Bprog, L, .185, 0., .1, 1., .001);
    float e2 = env_AHDSRexp(Bprog, L, .225, 0., .1, 1., .001);
    float m = .5 + .001 * _sin(Bprog);
    float Q = QFM(time, f, 0., .00787 * 127., .00787 * 50. * e1, .00787 * 60., .00787 * 0.,
                  .25 + .25 * .04 * e2 * m, .5 + .04 * e2 * m, .4999, 1., .00787 * -255., .00787 * 0., .00787 * 0.,
                  .00787 * 0., 9.);
    return sfvx_vol(BT) * env_AHDSRexp(Bprog, L, .02, 0., .01, .75, .001) * s_atan(s_atan(5. * Q) + s_atan(5. * Q));
}

float voice138(float time)
{
    float lfo = .55 + .4 * clip(2. * _sin(4. * BT));
    float M = MADD(time, .5 * f, 0., 256, 2, 1. + .9 * lfo, 1088. + 863. * _sin_(2. * BT, .4), 10., 5.37, 3.85, .005,
                   .4 * lfo, 0., 0.);
    return maceboss_vol(BT) * env_AHDSR(Bprog, L, .007, 0., .01, 1., .01) *
           (sinshape(M, 1., 3.) + .8 * clip(1.5 * _sin(.499 * f * time)) + .4 * _sq_(1.01 * f * time, .95));
}

// Sets synL and synR for the current note; an instrument number without a
// voice leaves both at 0. `rise` and `fall` are the two factors of the
// default outer envelope, for the voices that raise the fall to a power.
void instrumentVoice(float rise, float fall)
{
    if (syn == 0) {
        synL = _sin(f * _t);
        synR = _sin(f * _t2);
    } else if (syn == 10) {
        synL = voice10(_t);
        synR = voice10(_t2);
    } else if (syn == 22) {
        env = rise * pow(fall, 6.);
        synL = voice22(_t);
        synR = voice22(_t2);
    } else if (syn == 109) {
        _t2 = _t - .1;
        synL = voice109(_t);
        synR = voice109(_t2);
    } else if (syn == 119) {
        _t2 = _t - .02;
        env = rise * pow(fall, 4.);
        synL = voice119(_t);
        synR = voice119(_t2);
    } else if (syn == 133) {
        env = rise * pow(fall, 6.);
        synL = voice133(_t);
        synR = voice133(_t2);
    } else if (syn == 135) {
        _t2 = _t - .5;
        env = rise * pow(fall, 5.);
        synL = voice135(_t);
        synR = voice135(_t2);
    } else if (syn == 137) {
        _t2 = _t - .005;
        env = rise * pow(fall, 3.);
        synL = voice137(_t);
        synR = voice137(_t2);
    } else if (syn == 138) {
        synL = voice138(_t);
        synR = voice138(_t2);
    }
}
