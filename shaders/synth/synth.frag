// Placeholder: a test tone over the synthesizer's final entry point; the real synthesizer replaces this file.
#version 130

uniform float iSampleRate;
uniform float iBlockOffset;
uniform float iTexSize;
uniform sampler2D iSequence;
uniform float iSequenceWidth;

#define SONGLENGTH 102.4749

float Tsample;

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

// Value `off` decoded as a half-precision number.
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

// Test tone: the first note of the song (note_pitch(0), value 2560) as a sine
// at the gain of track 0 (trk_norm(0), value 21), half of it, left in sine and
// right in cosine phase; silent after the song.
vec2 mainSynth(float time)
{
    if (time > SONGLENGTH)
        return vec2(0.);
    float f = 32.7 * exp2(rfloat(2560) / 12.);
    float a = .5 * rfloat(21);
    float phase = 6.2831853 * fract(f * time);
    return a * vec2(sin(phase), cos(phase));
}

void main()
{
    Tsample = 1. / iSampleRate;
    float t = (iBlockOffset + gl_FragCoord.x + gl_FragCoord.y * iTexSize) * Tsample;
    vec2 s = mainSynth(t);
    vec2 v = floor((.5 + .5 * s) * 65535.);
    vec2 low = mod(v, 256.) / 255.;
    vec2 high = floor(v / 256.) / 255.;
    gl_FragColor = vec4(low.x, high.x, low.y, high.y);
}
