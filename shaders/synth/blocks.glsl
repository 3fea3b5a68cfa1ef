// Building blocks of the voices: shaping functions, oscillators, noise,
// envelopes, the additive oscillator MADD, the four-operator FM oscillator
// QFM and the volume automations. Phases are in cycles unless a parameter is
// named as radians.

const float PI = radians(180.);
const float TAU = 2. * PI;

float clip(float a) { return clamp(a, -1., 1.); }

// smoothstep with x held inside the edges.
float smstep(float a, float b, float x) { return smoothstep(a, b, clamp(x, a, b)); }

// A rise over the first 0.001 (beat) from zero.
float theta(float x) { return smstep(0., .001, x); }

float _sin(float a) { return sin(TAU * mod(a, 1.)); }
float _sin_(float a, float p) { return sin(TAU * mod(a, 1.) + p); }

// Pulse wave of values -1, 0, +1; pwm shifts the duty cycle.
float _sq_(float a, float pwm) { return sign(2. * fract(a) - 1. + pwm); }

float _tri(float a) { return 4. * abs(fract(a) - .5) - 1.; }

float freqC1(float note) { return 32.7 * exp2(note / 12.); }

float minus1hochN(int n) { return 1. - 2. * float(n % 2); }
float minus1hochNminus1halbe(int n) { return sin(.5 * PI * float(n)); }

float pseudorandom(float x) { return fract(sin(dot(vec2(x), vec2(12.9898, 78.233))) * 43758.5453); }

float fhelp(float x) { return 1. + .333 * x; }

float linmix(float x, float a, float b, float y0, float y1) { return mix(y0, y1, clamp(a * x + b, 0., 1.)); }

float s_atan(float a) { return .636 * atan(a); }

float doubleslope(float t, float a, float d, float s)
{
    return smstep(-.00001, a, t) - (1. - s) * smstep(0., d, t - a);
}

// Soft clip to +-1: the identity up to 0.5, 1 - 1/12 at 1, exactly 1 from 1.5
// on (the cubic smooth minimum of |a| and 1, mirrored for negative a).
float s_moothmin(float a)
{
    float ha = max(1. - 2. * abs(abs(a) - 1.), 0.);
    return a >= 0. ? min(a, 1.) - .5 / 6. * ha * ha * ha : max(a, -1.) + .5 / 6. * ha * ha * ha;
}

// Phase of a sweep from f0 to f1 Hz in t1 seconds that then stays at f1.
float drop_phase(float time, float t1, float f0, float f1)
{
    float t = min(time, t1);
    float phi = f0 * t + .5 * (f1 - f0) / t1 * t * t;
    if (time > t1)
        phi += f1 * (time - t1);
    return phi;
}

// Value noise at fq points per second, in [0, 1).
float lpnoise(float t, float fq)
{
    float u = t * fq;
    float tt = fract(u);
    float tn = u - tt;
    return mix(pseudorandom(floor(tn) / fq), pseudorandom(floor(tn + 1.) / fq), smstep(0., 1., tt));
}

float sinshape(float x, float amt, float parts)
{
    return (1. - amt) * x + amt * sign(x) * .5 * (1. - cos(parts * PI * x));
}

// Envelopes over x = beats since the note's start, for a note of L beats
// (release included). Only called for sounding notes (0 < x <= L), where
// every term is defined.
float env_AHDSR(float x, float L, float A, float H, float D, float S, float R)
{
    if (x < A)
        return x / A;
    if (x < A + H)
        return 1.;
    if (x < A + H + D)
        return 1. - (1. - S) * (x - H - A) / D;
    if (x <= L - R)
        return S;
    if (x <= L)
        return S * (L - x) / R;
    return 0.;
}

float env_AHDSRexp(float x, float L, float A, float H, float D, float S, float R)
{
    float level;
    if (x < A)
        level = pow(x / A, 8.);
    else if (x < A + H)
        level = 1.;
    else
        level = S + (1. - S) * exp(-(x - H - A) / D);
    if (x > L - R)
        level *= pow((L - x) / R, 4.);
    return level;
}

// Zones of s in 0 ... 1 (sign kept): a smooth rise to B until A, a smooth
// ramp from B down to C until C, the identity until D, then a bend towards E.
float waveshape(float s, float amt, float A, float B, float C, float D, float E)
{
    float m = sign(s);
    s = abs(s);
    float w;
    if (s < A) {
        w = B * smstep(0., A, s);
    } else if (s < C) {
        float u = (C - s) / (C - A);
        w = C + (B - C) * u * u * (3. - 2. * u);
    } else if (s <= D) {
        w = s;
    } else {
        float z = (s - D) / (1. - D);
        w = D + (E - D) * 1.5 * z * (1. - .33 * z * z);
    }
    return m * mix(s, w, amt);
}

// Harmonic weights of MADD.
float comp_SAW(int N, float inv_N, float PW) { return inv_N * (1. - _sin(float(N) * PW)); }
float comp_TRI(int N, float inv_N, float PW)
{
    return N % 2 == 0 ? .1 * inv_N * _sin(float(N) * PW) : inv_N * inv_N * (1. - _sin(float(N) * PW));
}
float comp_SQU(int N, float inv_N, float PW)
{
    return inv_N * (minus1hochN(N) * _sin(.5 * float(N) * PW + .25) - 1.);
}
float comp_HAE(int N, float inv_N, float PW)
{
    return N % 2 == 0 ? 0. : inv_N * (1. - minus1hochNminus1halbe(N)) * _sin(PW);
}
float comp_OBO(int N, float inv_N, float PW) { return sqrt(inv_N) * (1. + _sin(float(N) * (1.5 + PW) + .5 * PI)); }

// Additive oscillator: harmonics N (from LOWCUT on, step NINC, up to NMAX)
// weighted by a blend of the waveforms above chosen by MIX, through a
// low-pass of slope NDECAY at CO with a resonance bump of height RES, each
// harmonic twice with the copy detuned by 1 + DET.
float MADD(float t, float f, float p0, int NMAX, int NINC, float MIX, float CO, float NDECAY, float RES, float RES_Q,
           float DET, float PW, float LOWCUT, float keyF)
{
    float ret = 0.;
    float f_ = keyF > .99 ? 1. : (keyF < .001 ? f : pow(f, 1. - keyF));
    float INR = f_ / CO;
    float IRESQ = 1. / (RES_Q * f_);
    float p = f * t;
    for (int N = 1 + int(LOWCUT / f - .001); N <= NMAX; N += NINC) {
        float inv_N = 1. / float(N);
        float weight;
        if (MIX < -1.)
            weight = (MIX + 2.) * comp_SAW(N, inv_N, PW) - (MIX + 1.) * comp_OBO(N, inv_N, PW);
        else if (MIX < 0.)
            weight = (MIX + 1.) * comp_TRI(N, inv_N, PW) - MIX * comp_SAW(N, inv_N, PW);
        else if (MIX < 1.)
            weight = (1. - MIX) * comp_TRI(N, inv_N, PW) + MIX * comp_SQU(N, inv_N, PW);
        else
            weight = (MIX - 1.) * comp_HAE(N, inv_N, PW) + (2. - MIX) * comp_SQU(N, inv_N, PW);
        if (abs(weight) < .0001)
            continue;
        float resonance = (float(N) * f - CO) * IRESQ;
        float gain = pow(1. + pow(float(N) * INR, NDECAY), -.5) + RES * exp(-resonance * resonance);
        ret += weight * gain * (_sin_(float(N) * p, p0) + _sin_(float(N) * p * (1. + DET), p0));
    }
    return s_moothmin(ret);
}

// Feedback of an FM operator: saw-like for FB > 0, square-like otherwise.
float QFM_FB(float PH, float FB)
{
    if (FB > 0.)
        return abs(FB) * .8 * _sin(PH + .35 * _sin(PH));
    return abs(FB) * _sin(PH + .5 * PI);
}

// Four-operator FM: operator k runs at FRk x f with level LVk and feedback
// FBk; ALGO chooses which operator modulates which (a modulator's output in
// cycles is added to its carrier's phase). Operator 1 is always heard, the
// others when they have a link out.
float QFM(float t, float f, float phase, float LV1, float LV2, float LV3, float LV4, float FR1, float FR2, float FR3,
          float FR4, float FB1, float FB2, float FB3, float FB4, float ALGO)
{
    int iALGO = int(ALGO);
    float PH1 = FR1 * f * t + phase;
    float PH2 = FR2 * f * t + phase;
    float PH3 = FR3 * f * t + phase;
    float PH4 = FR4 * f * t + phase;
    bool link43 = iALGO == 1 || iALGO == 4 || iALGO == 6 || iALGO == 7 || iALGO == 8 || iALGO == 9 || iALGO == 10 ||
                  iALGO == 11;
    bool link42 = iALGO == 2 || iALGO == 4 || iALGO == 9 || iALGO == 10;
    bool link41 = iALGO == 3 || iALGO == 5 || iALGO == 9;
    bool link32 = iALGO == 1 || iALGO == 2 || iALGO == 3 || iALGO == 6 || iALGO == 7;
    bool link31 = iALGO == 4 || iALGO == 5 || iALGO == 7;
    bool link21 = iALGO == 1 || iALGO == 2 || iALGO == 3 || iALGO == 4 || iALGO == 5 || iALGO == 8;
    float OP4 = LV4 * _sin(PH4 + QFM_FB(PH4, FB4));
    float OP3 = LV3 * _sin(PH3 + QFM_FB(PH3, FB3) + float(link43) * OP4);
    float OP2 = LV2 * _sin(PH2 + QFM_FB(PH2, FB2) + float(link42) * OP4 + float(link32) * OP3);
    float OP1 = LV1 * _sin(PH1 + QFM_FB(PH1, FB1) + float(link41) * OP4 + float(link31) * OP3 + float(link21) * OP2);
    float sum = OP1;
    if (link21)
        sum += OP2;
    if (link31 || link32)
        sum += OP3;
    if (link41 || link42 || link43)
        sum += OP4;
    return s_moothmin(sum);
}

// Volume automations over the song beat.
float sfvx_vol(float B) { return B < 0. ? 0. : 1.; }
float SUBvol(float B) { return B < 0. ? 0. : 1.; }

float maceboss_vol(float B)
{
    if (B < 4.)
        return 0.;
    if (B < 6.)
        return linmix(B, .5, -2., 0., .2);
    if (B < 8.)
        return linmix(B, .5, -3., .2, .4);
    if (B < 12.)
        return linmix(B, .25, -2., .4, 1.);
    if (B < 14.)
        return 1.;
    if (B < 16.)
        return linmix(B, .5, -7., 1., .5);
    return 1.;
}

float pluck7short_vol(float B)
{
    if (B < 0.)
        return 0.;
    if (B < 1.5)
        return .02;
    if (B < 8.)
        return linmix(B, .1538, -.2308, .02, .3);
    if (B < 15.)
        return linmix(B, .1429, -1.1429, .3, .7);
    if (B < 16.)
        return linmix(B, 1., -15., .7, .2);
    return 1.;
}
