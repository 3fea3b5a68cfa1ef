// Reading the song from the sequence texture: two half-precision values a
// texel, and one accessor per field of the song's tables.

// The 16-bit word of value `off` of the sequence texture: two values a texel,
// (r, g) then (b, a), low byte first.
float rshort(float off)
{
    float hilo = mod(off, 2.);
    off *= .5;
    vec2 ind = vec2(mod(off, iSequenceWidth), floor(off / iSequenceWidth));
    vec4 block = texelFetch(iSequence, ivec2(ind), 0);
    vec2 data = mix(block.rg, block.ba, hilo);
    return round(dot(vec2(255., 65280.), data));
}

// Value `off` decoded as a half-precision number (exponent 31 is decoded like
// any other).
float rfloat(int off)
{
    float d = rshort(float(off));
    float sign = floor(d / 32768.);
    float exponent = floor(d * 9.765625e-4 - sign * 32.);
    float significand = d - sign * 32768. - exponent * 1024.;
    float s = 1. - 2. * sign;
    if (exponent == 0.)
        return s * significand * 5.960464477539063e-08;
    return s * (1. + significand * 9.765625e-4) * exp2(exponent - 15.);
}

#define NTRK 10
#define NMOD 74
#define NPTN 18
#define NNOT 1092
#define NDRM 52

int trk_sep(int index) { return int(rfloat(index)); }
int trk_syn(int index) { return int(rfloat(1 + NTRK + index)); }
float trk_norm(int index) { return rfloat(1 + 2 * NTRK + index); }
float trk_rel(int index) { return rfloat(1 + 3 * NTRK + index); }
float trk_pre(int index) { return rfloat(1 + 4 * NTRK + index); }
float trk_slide(int index) { return rfloat(1 + 5 * NTRK + index); }
float mod_on(int index) { return rfloat(1 + 6 * NTRK + index); }
float mod_off(int index) { return rfloat(1 + 6 * NTRK + NMOD + index); }
int mod_ptn(int index) { return int(rfloat(1 + 6 * NTRK + 2 * NMOD + index)); }
float mod_transp(int index) { return rfloat(1 + 6 * NTRK + 3 * NMOD + index); }
int ptn_sep(int index) { return int(rfloat(1 + 6 * NTRK + 4 * NMOD + index)); }
float note_on(int index) { return rfloat(2 + 6 * NTRK + 4 * NMOD + NPTN + index); }
float note_off(int index) { return rfloat(2 + 6 * NTRK + 4 * NMOD + NPTN + NNOT + index); }
float note_pitch(int index) { return rfloat(2 + 6 * NTRK + 4 * NMOD + NPTN + 2 * NNOT + index); }
float note_pan(int index) { return rfloat(2 + 6 * NTRK + 4 * NMOD + NPTN + 3 * NNOT + index); }
float note_vel(int index) { return rfloat(2 + 6 * NTRK + 4 * NMOD + NPTN + 4 * NNOT + index); }
float note_slide(int index) { return rfloat(2 + 6 * NTRK + 4 * NMOD + NPTN + 5 * NNOT + index); }
float note_aux(int index) { return rfloat(2 + 6 * NTRK + 4 * NMOD + NPTN + 6 * NNOT + index); }
float drum_rel(int index) { return rfloat(2 + 6 * NTRK + 4 * NMOD + NPTN + 7 * NNOT + index); }
