// The synthesizer: its building blocks, the tempo map, the note rules (gates,
// sidechain, silent notes) and the song as a whole, evaluated on the GPU
// through probes that call the synthesizer's own functions, and compared with
// values worked out on the CPU. Renders stay short: single S = 128 blocks.

#define GL_GLEXT_PROTOTYPES
#include "audio/soundtrack.h"
#include "data/sequence_data.h"
#include "platform/demo_settings.h"
#include "platform/gl.h"
#include "tests/support/glsl_eval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

// The synthesizer's source without its version line and its entry point:
// every function and global, ready to be called by a probe's main.
std::string synthFunctions()
{
    std::string text = sfxSource;
    const std::string version = "#version 130\n";
    // The source must begin with exactly this version line, because the probe supplies its own.
    EXPECT_EQ(text.compare(0, version.size(), version), 0);
    text.erase(0, version.size());
    size_t entry = text.find("\nvoid main()");
    EXPECT_NE(entry, std::string::npos);
    // Keeps the text up to and including the newline before main's definition. If main is not
    // found, npos + 1 wraps to 0 and the text becomes empty.
    text.resize(entry + 1);
    return text;
}

// The song image on texture unit 0, where the synthesizer reads it.
void bindSong()
{
    // Static, so the song image is uploaded once and reused by every probe in the program.
    static GLuint texture = 0;
    if (!texture) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Nearest filtering reads each texel exactly, with no blending of neighbours.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        // 64 x 64 RGBA bytes from sequenceData, matching the iSequenceWidth of 64 that synthProbe
        // sets.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, sequenceData);
    }
    // The song is bound on every call, not only at creation, so unit 0 holds it whatever was bound
    // in between.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
}

// Evaluates `body` (reads v, assigns result) with the synthesizer's functions.
std::vector<Vec4> synthProbe(const std::string& body, const std::vector<Vec4>& inputs)
{
    bindSong();
    GlslProbe probe;
    probe.declarations = synthFunctions();
    probe.body = body;
    probe.uniforms["iSequenceWidth"] = {64.0f};
    probe.uniforms["iSampleRate"] = {44100.0f};
    return evaluateGlsl(probe, inputs);
}

// ---- CPU references, in double ------------------------------------------------

double smoothstep01(double a, double b, double x)
{
    // The CPU counterpart of GLSL smoothstep. For example, a 0.2, b 0.6, x 0.3 gives t 0.25 and a
    // result of 0.15625.
    double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double smoothMin(double a)
{
    // Identity for |a| up to 0.5, ±1 from 1.5 on, and a cubic knee in between. At a = 1, ha is 1,
    // so the result is 1 - 1/12, as ShapingFunctions expects.
    double ha = std::max(1 - 2 * std::abs(std::abs(a) - 1), 0.0);
    return a >= 0 ? std::min(a, 1.0) - 0.5 / 6 * ha * ha * ha : std::max(a, -1.0) + 0.5 / 6 * ha * ha * ha;
}

double sinCycles(double a)
{
    // The phase is in cycles and is reduced to [0, 1) before scaling by 2π.
    return std::sin(2 * pi * (a - std::floor(a)));
}

double envAHDSR(double x, double L, double A, double H, double D, double S, double R)
{
    // With A 0.1, H 0.2, D 0.3, S 0.5, an x of 0.45 gives 1 - 0.5 * 0.15 / 0.3 = 0.75. With R 0,
    // the sustain test already catches x = L, so the release division never runs.
    if (x < A)
        return x / A;
    if (x < A + H)
        return 1;
    if (x < A + H + D)
        return 1 - (1 - S) * (x - H - A) / D;
    if (x <= L - R)
        return S;
    if (x <= L)
        return S * (L - x) / R;
    return 0;
}

double envAHDSRexp(double x, double L, double A, double H, double D, double S, double R)
{
    // The attack rises as (x / A)^8, and the decay approaches S exponentially with time constant
    // D. Past L - R the level is scaled by ((L - x) / R)^4; with R 0 the factor stays 1 at x = L.
    double level = x < A ? std::pow(x / A, 8) : x < A + H ? 1 : S + (1 - S) * std::exp(-(x - H - A) / D);
    return level * (x <= L - R ? 1 : std::pow((L - x) / R, 4));
}

// The FM oscillator with its link table written out per algorithm.
double qfm(double t, double f, const double LV[4], const double FR[4], const double FB[4], int algo)
{
    // links[algo] = {4->3, 4->2, 4->1, 3->2, 3->1, 2->1}
    static const int links[12][6] = {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 1}, {0, 1, 0, 1, 0, 1}, {0, 0, 1, 1, 0, 1},
                                     {1, 1, 0, 0, 1, 1}, {0, 0, 1, 0, 1, 1}, {1, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 1, 0},
                                     {1, 0, 0, 0, 0, 1}, {1, 1, 1, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}};
    // An algorithm outside 0 ... 11 falls back to row 0, which has no links.
    const int* l = links[algo >= 0 && algo < 12 ? algo : 0];
    double PH[4];
    for (int k = 0; k < 4; ++k)
        PH[k] = FR[k] * f * t;
    // Positive feedback modulates the phase with itself. Zero or negative feedback adds a sine
    // shifted by 0.5 * pi cycles, weighted by |fb|.
    auto feedback = [](double ph, double fb) {
        return fb > 0 ? std::abs(fb) * 0.8 * sinCycles(ph + 0.35 * sinCycles(ph)) : std::abs(fb) * sinCycles(ph + 0.5 * pi);
    };
    // Operators are evaluated from 4 down to 1, so each modulator's output exists before the
    // operators it feeds.
    double op4 = LV[3] * sinCycles(PH[3] + feedback(PH[3], FB[3]));
    double op3 = LV[2] * sinCycles(PH[2] + feedback(PH[2], FB[2]) + l[0] * op4);
    double op2 = LV[1] * sinCycles(PH[1] + feedback(PH[1], FB[1]) + l[1] * op4 + l[3] * op3);
    double op1 = LV[0] * sinCycles(PH[0] + feedback(PH[0], FB[0]) + l[2] * op4 + l[4] * op3 + l[5] * op2);
    // The output always includes operator 1. Operator 2 is added only when it links to 1, and
    // operators 3 and 4 only when they have some link. Algorithm 0 has no links, so it gives op1
    // alone through smoothMin.
    double sum = op1 + l[5] * op2 + ((l[3] || l[4]) ? op3 : 0) + ((l[0] || l[1] || l[2]) ? op4 : 0);
    return smoothMin(sum);
}

// One probe input, its CPU value, the absolute tolerance and a label for failure messages; only
// result.x is compared.
struct Expectation {
    Vec4 input;
    double expected;
    double tolerance;
    const char* what;
};

void expectAll(const std::vector<Expectation>& cases, const std::vector<Vec4>& results)
{
    // ASSERT stops the test when the counts differ, so the indexing below stays in range.
    ASSERT_EQ(results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_NEAR(results[i][0], cases[i].expected, cases[i].tolerance)
            << cases[i].what << " at (" << cases[i].input[0] << ", " << cases[i].input[1] << ", " << cases[i].input[2]
            << ")";
}

std::vector<Vec4> inputsOf(const std::vector<Expectation>& cases)
{
    std::vector<Vec4> inputs;
    for (const auto& c : cases)
        inputs.push_back(c.input);
    return inputs;
}

// ---- Building blocks ----------------------------------------------------------

TEST(SynthBlocks, ShapingFunctions)
{
    // v.w picks the function.
    const std::string body = R"(
        int kind = int(v.w);
        if (kind == 0) result.x = s_moothmin(v.x);
        if (kind == 1) result.x = waveshape(v.x, 1., .2, .8, .4, .8, .8);
        if (kind == 2) result.x = _sq_(v.x, v.y);
        if (kind == 3) result.x = drop_phase(v.x, .05, 200., 50.);
        if (kind == 4) result.x = smstep(.2, .6, v.x);
        if (kind == 5) result.x = linmix(v.x, 2., -.5, 3., 7.);
    )";
    // v.w picks the function and v.y carries the pulse width for _sq_. For example, drop_phase at
    // 0.02 s is 200 * 0.02 + 0.5 * (-3000) * 0.0004 = 3.4 cycles.
    std::vector<Expectation> cases = {
        {{0.5f, 0, 0, 0}, 0.5, 1e-6, "s_moothmin is the identity up to 0.5"},
        {{1.0f, 0, 0, 0}, 1 - 1.0 / 12, 1e-6, "s_moothmin(1)"},
        {{1.5f, 0, 0, 0}, 1, 1e-6, "s_moothmin is 1 from 1.5 on"},
        {{-2.0f, 0, 0, 0}, -1, 1e-6, "s_moothmin(-2)"},
        {{0.8f, 0, 0, 0}, smoothMin(0.8), 1e-6, "s_moothmin inside the knee"},
        {{-1.2f, 0, 0, 0}, smoothMin(-1.2), 1e-6, "s_moothmin inside the knee, negative"},
        // waveshape with A 0.2, B 0.8, C 0.4, D 0.8, E 0.8 and amt 1 gives
        // the zone value w: continuous at A, C and D.
        {{0.19999f, 0, 0, 1}, 0.8, 1e-3, "waveshape just below A"},
        {{0.2f, 0, 0, 1}, 0.8, 1e-5, "waveshape at A"},
        {{0.39999f, 0, 0, 1}, 0.4, 1e-3, "waveshape just below C"},
        {{0.4f, 0, 0, 1}, 0.4, 1e-6, "waveshape at C"},
        {{0.3f, 0, 0, 1}, 0.4 + 0.4 * 0.5 * 0.5 * 2, 1e-5, "waveshape halfway down the ramp"},
        {{0.6f, 0, 0, 1}, 0.6, 1e-6, "waveshape is the identity from C to D"},
        {{0.8f, 0, 0, 1}, 0.8, 1e-6, "waveshape at D"},
        {{0.9f, 0, 0, 1}, 0.8, 1e-6, "waveshape beyond D with E = D"},
        {{1.0f, 0, 0, 1}, 0.8, 1e-6, "waveshape at 1"},
        {{-0.1f, 0, 0, 1}, -0.8 * smoothstep01(0, 0.2, 0.1), 1e-6, "waveshape keeps the sign"},
        // A pulse width above 1 leaves the pulse at +1 everywhere.
        {{0.0f, 1.2f, 0, 2}, 1, 0, "_sq_ with pwm 1.2"},
        {{0.25f, 1.2f, 0, 2}, 1, 0, "_sq_ with pwm 1.2"},
        {{0.499f, 1.2f, 0, 2}, 1, 0, "_sq_ with pwm 1.2"},
        {{0.97f, 1.2f, 0, 2}, 1, 0, "_sq_ with pwm 1.2"},
        {{0.25f, 0.0f, 0, 2}, -1, 0, "_sq_ first half"},
        {{0.75f, 0.0f, 0, 2}, 1, 0, "_sq_ second half"},
        {{0.5f, 0.0f, 0, 2}, 0, 0, "_sq_ at the edge"},
        // drop_phase sweeps 200 -> 50 Hz over 0.05 s, then runs at 50 Hz.
        {{0.02f, 0, 0, 3}, 200 * 0.02 + 0.5 * (50 - 200) / 0.05 * 0.02 * 0.02, 1e-5, "drop_phase before t1"},
        {{0.05f, 0, 0, 3}, 200 * 0.05 + 0.5 * (50 - 200) * 0.05, 1e-5, "drop_phase at t1"},
        {{0.3f, 0, 0, 3}, 200 * 0.05 + 0.5 * (50 - 200) * 0.05 + 50 * 0.25, 1e-4, "drop_phase after t1"},
        {{0.1f, 0, 0, 4}, 0, 0, "smstep below its edge"},
        {{0.3f, 0, 0, 4}, smoothstep01(0.2, 0.6, 0.3), 1e-6, "smstep"},
        {{0.9f, 0, 0, 4}, 1, 0, "smstep above its edge"},
        {{0.5f, 0, 0, 5}, 5, 1e-6, "linmix"},
        {{2.0f, 0, 0, 5}, 7, 1e-6, "linmix clamps"},
    };
    expectAll(cases, synthProbe(body, inputsOf(cases)));
}

TEST(SynthBlocks, EnvelopeSegments)
{
    // L 2, A 0.1, H 0.2, D 0.3, S 0.5, R 0.4 (v.y = R when not 0.4).
    const std::string body = R"(
        if (v.w == 0.) result.x = env_AHDSR(v.x, 2., .1, .2, .3, .5, v.y);
        else result.x = env_AHDSRexp(v.x, 2., .1, .2, .3, .5, v.y);
    )";
    std::vector<Expectation> cases;
    struct Point {
        float x, R;
        const char* segment;
    } points[] = {{0.05f, 0.4f, "attack"},     {0.2f, 0.4f, "hold"},      {0.45f, 0.4f, "decay"},
                  {1.2f, 0.4f, "sustain"},     {1.8f, 0.4f, "release"},   {1.9999f, 0.4f, "end of release"},
                  {2.0f, 0.0f, "end, no release"}, {1.0f, 0.0f, "sustain, no release"}};
    // Each point is checked twice: v.w 0 selects the linear shape and v.w 1 the exponential one.
    for (const auto& p : points) {
        cases.push_back({{p.x, p.R, 0, 0}, envAHDSR(p.x, 2, 0.1, 0.2, 0.3, 0.5, p.R), 2e-6, p.segment});
        cases.push_back({{p.x, p.R, 0, 1}, envAHDSRexp(p.x, 2, 0.1, 0.2, 0.3, 0.5, p.R), 2e-5, p.segment});
    }
    // Linear shape only. Past L the reference returns 0, and a tolerance of 0 demands exact
    // equality.
    cases.push_back({{2.5f, 0.4f, 0, 0}, 0, 0, "after the note"});
    expectAll(cases, synthProbe(body, inputsOf(cases)));
}

TEST(SynthBlocks, QfmLinkTableAndFeedback)
{
    // The same levels, ratios and feedbacks as the first QFM call in body, for the CPU reference.
    const double LV[4] = {0.9, 0.6, 0.5, 0.4}, FR[4] = {1, 2, 0.5, 3}, FB[4] = {0.3, -0.2, 0.1, -0.4};
    const std::string body = R"(
        result.x = QFM(v.x, 110., 0., .9, .6, .5, .4, 1., 2., .5, 3., .3, -.2, .1, -.4, v.w);
        result.y = QFM(v.x, 110., 0., .00787 * 127., .2, .3, 0., 1., 2., .5, 3., .00787 * -255., .1, .1, .1, 9.);
    )";
    std::vector<Vec4> inputs;
    // Algorithms 0 ... 12 at three times each; 12 lies past the table and exercises the fallback
    // to no links.
    for (int algo = 0; algo <= 12; ++algo)
        for (float t : {0.0013f, 0.0042f, 0.0107f})
            inputs.push_back({t, 0, 0, float(algo)});
    std::vector<Vec4> results = synthProbe(body, inputs);
    ASSERT_EQ(results.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        double t = inputs[i][0];
        int algo = int(inputs[i][3]);
        EXPECT_NEAR(results[i][0], qfm(t, 110, LV, FR, FB, algo), 2e-5) << "algorithm " << algo << " at " << t;
        // Algorithm 9 with LV4 = 0: operator 1 alone, with its own feedback.
        double fb = 0.00787 * 255;
        // Feedback is -0.00787 * 255, so the non-positive branch is taken with weight |fb|.
        // Algorithm 9 links only from operator 4, whose level is 0, so operators 2 and 3 never
        // reach the output.
        double ph = 110 * t;
        EXPECT_NEAR(results[i][1], smoothMin(0.00787 * 127 * sinCycles(ph + fb * sinCycles(ph + 0.5 * pi))), 2e-5)
            << "algorithm 9 without operator 4 at " << t;
    }
}

TEST(SynthBlocks, AdditiveOscillator)
{
    // MADD as instruments 119 and 138 call it, against the harmonic sum.
    auto madd = [](double t, double f, int nmax, int ninc, double MIX, double CO, double NDECAY, double RES,
                   double RES_Q, double DET, double PW, double keyF) {
        // f_ is 1 for keyF near 1, f for keyF near 0, and f^(1 - keyF) otherwise. It scales the
        // resonance width and the cutoff roll-off.
        double f_ = keyF > 0.99 ? 1 : keyF < 0.001 ? f : std::pow(f, 1 - keyF);
        double sum = 0;
        for (int N = 1; N <= nmax; N += ninc) {
            double inv = 1.0 / N;
            double tri = N % 2 == 0 ? 0.1 * inv * sinCycles(N * PW) : inv * inv * (1 - sinCycles(N * PW));
            double squ = inv * ((N % 2 ? -1 : 1) * sinCycles(0.5 * N * PW + 0.25) - 1);
            double hae = N % 2 == 0 ? 0 : inv * (1 - std::sin(0.5 * pi * N)) * sinCycles(PW);
            // Below MIX 1 the weight blends triangle and square; from 1 to 2 it blends square with
            // hae. For example, MIX 1.6 takes 0.6 of hae and 0.4 of squ.
            double weight = MIX < 1 ? (1 - MIX) * tri + MIX * squ : (MIX - 1) * hae + (2 - MIX) * squ;
            // Harmonics this weak are skipped entirely, so they add neither the roll-off nor the
            // resonance.
            if (std::abs(weight) < 0.0001)
                continue;
            double r = (N * f - CO) / (RES_Q * f_);
            double gain = std::pow(1 + std::pow(N * f_ / CO, NDECAY), -0.5) + RES * std::exp(-r * r);
            // Each harmonic sounds twice, once detuned by the factor 1 + DET.
            sum += weight * gain * (sinCycles(N * f * t) + sinCycles(N * f * t * (1 + DET)));
        }
        return smoothMin(sum);
    };
    const std::string body = R"(
        if (v.w == 0.) result.x = MADD(v.x, 220., 0., 12, 1, .92, 2000., 65.1, 1., 3., .008, .25, 0., 1.);
        else result.x = MADD(v.x, 55., 0., 256, 2, 1.6, 1500., 10., 5.37, 3.85, .005, .3, 0., 0.);
    )";
    std::vector<Expectation> cases;
    for (float t : {0.0011f, 0.0057f, 0.0213f}) {
        // The two zero arguments of each GLSL call have no counterpart in the reference.
        cases.push_back({{t, 0, 0, 0}, madd(t, 220, 12, 1, 0.92, 2000, 65.1, 1, 3, 0.008, 0.25, 1), 2e-4, "MADD of 119"});
        cases.push_back({{t, 0, 0, 1}, madd(t, 55, 256, 2, 1.6, 1500, 10, 5.37, 3.85, 0.005, 0.3, 0), 5e-4, "MADD of 138"});
    }
    expectAll(cases, synthProbe(body, inputsOf(cases)));
}

// ---- Song timing -----------------------------------------------------------

TEST(SynthSchedule, TempoMap)
{
    // Start beat, start time in seconds, beats per second and seconds per beat for each of the
    // five tempo segments.
    const float posB[5] = {0, 12, 14, 16, 17}, posT[5] = {0, 25.7143f, 30.2426f, 35.0426f, 35.8321f};
    const float bps[5] = {0.4667f, 0.4417f, 0.4167f, 1.2666f, 0.7f}, spb[5] = {2.1427f, 2.264f, 2.3998f, 0.7895f, 1.4286f};
    // For example, segment 4 at 58.689 s gives 17 + (58.689 - 35.8321) * 0.7 ≈ 33.
    auto beat = [&](int segment, float time) { return posB[segment] + (time - posT[segment]) * bps[segment]; };

    const std::string body = "tempoAt(v.x); result = vec4(BT, BPS, SPB, 0.);";
    // Time pairs 0.0001 s apart straddle each join, checking that the segment switches exactly
    // there. Just before a join the beat runs up to 0.0009 past the next segment's start, within
    // the 2e-3 allowed for listed beats.
    struct {
        float time;
        int segment;
        double listed; // the beat as listed, or -1
    } cases[] = {
        {0.0f, 0, 0},          {10.0f, 0, -1},       {25.7143f, 0, 12.00086}, {25.7144f, 1, 12.0},
        {30.2426f, 1, 14.00015}, {30.2427f, 2, 14.0}, {35.0426f, 2, 16.00016}, {35.0427f, 3, 16.0},
        {35.8321f, 3, 16.99998}, {35.8322f, 4, 17.0}, {58.689f, 4, 33},       {81.546f, 4, 49},
        {92.975f, 4, 57},      {100.118f, 4, 62},    {102.4749f, 4, 63.65},
    };
    std::vector<Vec4> inputs;
    for (const auto& c : cases)
        inputs.push_back({c.time, 0, 0, 0});
    std::vector<Vec4> results = synthProbe(body, inputs);
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE("time " + std::to_string(c.time));
        // BPS and SPB must match the table exactly in float.
        EXPECT_EQ(results[i][1], bps[c.segment]) << "segment " << c.segment;
        EXPECT_EQ(results[i][2], spb[c.segment]);
        EXPECT_NEAR(results[i][0], beat(c.segment, c.time), 2e-5);
        if (c.listed >= 0) {
            EXPECT_NEAR(results[i][0], c.listed, 2e-3);
        }
    }
}

// ---- Note rules -------------------------------------------------------------

// One note set up the way the track loop does and played with track gain 0.9,
// from v = (beat since the module's start, note_off, number, velocity), with
// note_on 0, pan 0, BT 20 and SPB 0.7895. The number picks the track kind:
// n >= 0 an instrument note of syn n (release 0.201 beat, pitch 24), n >= 1000
// the same for syn n - 1000 gliding 7 semitones over 0.125 beat, n < 0 a note
// of drum -1 - n (release drum_rel + 0.001). Result: instruments (sL, sR, 0,
// synL); drums (dL, L, sidechain, drumL).
const char* const noteBody = R"(
    sL = 0.; sR = 0.; dL = 0.; dR = 0.; sidechain = 1.;
    synL = 0.; synR = 0.; drumL = 0.; drumR = 0.;
    bool drumTrack = v.z < 0.;
    slide = v.z >= 1000. ? 7. : 0.;
    if (drumTrack) {
        drum = int(-1. - v.z);
        rel = drum_rel(drum) + .001;
    } else {
        syn = int(v.z >= 1000. ? v.z - 1000. : v.z);
        rel = .2 + .001;
    }
    B = v.x; Bon = 0.; Boff = v.y + rel; L = Boff - Bon; Bprog = max(0., B - Bon);
    _t = Bprog * .7895; _t2 = _t - .0002; vel = v.w; amtL = 1.; amtR = 1.; aux = 0.;
    pitch = 24.; f = freqC1(pitch); BT = 20.;
    if (drumTrack) {
        playDrum(.9);
        result = vec4(dL, L, sidechain, drumL);
    } else {
        playInstrument(.9, .125);
        result = vec4(sL, sR, 0., synL);
    }
)";

struct NoteCase {
    float beat, noteOff;
    int number; // as in noteBody
    float velocity;
    const char* what;
};

float drumNumber(int drum)
{
    return float(-1 - drum);
}

class SynthNotes : public testing::Test {
protected:
    // Every case of the group in one probe: the note code is compiled once.
    static void SetUpTestSuite()
    {
        std::vector<Vec4> inputs;
        // The groups are concatenated in this fixed order, and of() walks the same order. For
        // negative numbers, drumNumber(-1 - n) is n again, so every number reaches the probe
        // unchanged.
        for (const auto* group : {&sidechainCases, &gateCases, &silentCases, &soundingCases})
            for (const NoteCase& c : *group)
                inputs.push_back({c.beat, c.noteOff, c.number < 0 ? drumNumber(-1 - c.number) : float(c.number),
                                  c.velocity});
        results = synthProbe(noteBody, inputs);
    }

    // The results of `group`, in its order.
    static std::vector<Vec4> of(const std::vector<NoteCase>& group)
    {
        // The group's offset is the sum of the sizes of the groups before it; gateCases starts at
        // 7, after the seven sidechain cases.
        size_t at = 0;
        for (const auto* g : {&sidechainCases, &gateCases, &silentCases, &soundingCases}) {
            if (g == &group)
                break;
            at += g->size();
        }
        // Returns empty when there are too few results, so the caller's ASSERT_EQ on the size
        // fails instead of reading past the end.
        if (results.size() < at + group.size())
            return {};
        return {results.begin() + std::ptrdiff_t(at), results.begin() + std::ptrdiff_t(at + group.size())};
    }

    // Filled once in SetUpTestSuite and shared by every test of the group.
    static std::vector<Vec4> results;
    static const std::vector<NoteCase> sidechainCases, gateCases, silentCases, soundingCases;
};

std::vector<Vec4> SynthNotes::results;

// Drum 0 (numbers here: -1 - drum, so drum 0 is -1).
const std::vector<NoteCase> SynthNotes::sidechainCases = {
    {0.0f, 0.0625f, -1, 0.5f, "before the start"},
    {0.00005f, 0.0625f, -1, 0.5f, "within the first 0.0001 beat"},
    {0.0002f, 0.0625f, -1, 0.5f, "velocity 0.5 halves"},
    {0.0002f, 0.0625f, -1, 0.8f, "velocity 0.8 leaves 0.2"},
    {0.04f, 0.0625f, -1, 0.8f, "on the way back"},
    {0.03125f, 0.03125f, -1, 0.5f, "back at 1 at the written end"},
    {0.0315f, 0.03125f, -1, 0.5f, "no effect after the end"},
};

// Drum 21 (release 0.4) and 48 (release 0.2) on a note 0 ... 0.25, and drum
// 1, which has no voice.
const float gateEnd = 0.25f + 0.401f;
// Drum 21 is number -22, drum 48 is -49 and drum 1 is -2. The cases near gateEnd, 0.651, probe the
// 0.001-beat closing ramp.
const std::vector<NoteCase> SynthNotes::gateCases = {
    {0.1f, 0.25f, -22, 0.7f, "open"},
    {gateEnd - 0.002f, 0.25f, -22, 0.7f, "open before the closing"},
    {gateEnd - 0.0005f, 0.25f, -22, 0.7f, "half shut"},
    {gateEnd + 0.00001f, 0.25f, -22, 0.7f, "shut at the end"},
    {gateEnd + 0.1f, 0.25f, -22, 0.7f, "shut after"},
    {0.3f, 0.25f, -49, 0.7f, "drum 48 fades over its release"},
    {0.35f, 0.25f, -49, 0.7f, "drum 48 fades over its release"},
    {0.45f, 0.25f, -49, 0.7f, "drum 48 fades out"},
    {0.1f, 0.25f, -2, 0.7f, "drum 1 has no voice"},
};

// Notes that must add exactly nothing.
const std::vector<NoteCase> SynthNotes::silentCases = {
    {0.1f, 0.5f, 5, 1, "no voice for 5"},
    {0.1f, 0.5f, 139, 1, "139 is not an instrument voice"},
    {0.1f, 0.5f, 200, 1, "no voice for 200"},
    {0.0f, 0.5f, 119, 1, "not started"},
    {0.5f + 0.201f, 0.5f, 119, 1, "released"},
    {0.9f, 0.5f, 22, 1, "released long ago"},
    {0.9f, 0.5f, 137, 1, "released long ago"},
    {0.9f, 0.5f, 135, 1, "released long ago"},
    {0.9f, 0.5f, 10, 1, "released long ago"},
    {0.0f, 0.5f, 1000, 1, "gliding note at its start, where the glide factor is 0 / 0"},
};

// Notes that sound.
const std::vector<NoteCase> SynthNotes::soundingCases = {
    {0.3f, 0.5f, 0, 1, "voice 0"},
    {0.01f, 0.5f, 1000, 1, "gliding voice 0"},
};

TEST_F(SynthNotes, DrumZeroDucksTheInstruments)
{
    std::vector<Vec4> r = of(sidechainCases);
    ASSERT_EQ(r.size(), sidechainCases.size());
    // For example, velocity 0.8 at beat 0.0002 gives (0.0002 / 0.0625)^8, about 1e-20, so the
    // sidechain is 0.2.
    const double expected[] = {1,
                               1 - 0.5 * (0.5 - std::pow(0.00005 / 0.0625, 8)),
                               0.5 + 0.5 * std::pow(0.0002 / 0.0625, 8),
                               0.2 + 0.8 * std::pow(0.0002 / 0.0625, 8),
                               1 - 0.8 * (1 - std::pow(0.04 / 0.0625, 8)),
                               1,
                               1};
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_NEAR(r[i][2], expected[i], 2e-5) << sidechainCases[i].what;
        // Drum 0 only drives the sidechain; its dL must be exactly 0.
        EXPECT_EQ(r[i][0], 0.0f) << "drum 0 makes no sound: " << sidechainCases[i].what;
    }
}

TEST_F(SynthNotes, DrumGateClosesAfterTheRelease)
{
    std::vector<Vec4> r = of(gateCases);
    ASSERT_EQ(r.size(), gateCases.size());
    EXPECT_NEAR(r[0][1], 0.651, 1e-4) << "note_off + drum 21's release + 0.001";
    for (size_t i = 0; i < r.size(); ++i) {
        const NoteCase& c = gateCases[i];
        // L comes back from the probe, and rel is L minus note_off; for drum 21 that is 0.651 -
        // 0.25 = 0.401.
        int drum = -1 - c.number;
        double L = r[i][1], x = c.beat, rel = L - c.noteOff;
        // Drum 48 fades with the cube of a smoothstep over its release. The other drums get gain
        // 0.9 and 0.001-beat ramps at both ends of the note.
        double gate = drum == 48 ? smoothstep01(0, 0.001, x) * std::pow(1 - smoothstep01(L - rel, L, std::min(x, L)), 3)
                                 : 0.9 * smoothstep01(0, 0.001, x) * smoothstep01(0, 0.001, std::max(L - x, 0.0));
        double voice = r[i][3];
        EXPECT_NEAR(r[i][0], smoothMin(gate * voice), 1e-5) << c.what << " at beat " << x;
        // A gate of exactly 0 must give an exact 0, not a small residue.
        if (gate == 0) {
            EXPECT_EQ(r[i][0], 0.0f) << c.what;
        }
        // Drum 1 has no voice, so drumL is 0; any other drum with an open gate must make sound.
        if (drum == 1) {
            EXPECT_EQ(voice, 0.0f) << c.what;
        } else if (gate > 0) {
            EXPECT_NE(voice, 0.0f) << c.what;
        }
    }
}

TEST_F(SynthNotes, NotesWithoutSoundAddExactlyNothing)
{
    std::vector<Vec4> r = of(silentCases);
    ASSERT_EQ(r.size(), silentCases.size());
    for (size_t i = 0; i < r.size(); ++i) {
        // All silent cases are instrument notes, so x and y are sL and sR.
        EXPECT_EQ(r[i][0], 0.0f) << silentCases[i].what;
        EXPECT_EQ(r[i][1], 0.0f) << silentCases[i].what;
    }
}

TEST_F(SynthNotes, VoiceZeroThroughEnvelopeClipAndGain)
{
    std::vector<Vec4> r = of(soundingCases);
    ASSERT_EQ(r.size(), soundingCases.size());
    // The note's time as the probe forms it: the float beat times SPB 0.7895, computed in float
    // and then widened.
    double t = double(0.3f * 0.7895f);
    // Pitch 24 is taken as 32.7 Hz times 2^2.
    double f = 32.7 * std::exp2(2.0);
    EXPECT_NEAR(r[0][0], 0.9 * smoothMin(sinCycles(f * t)), 2e-4);
    // sR is the same voice read 0.0002 s earlier, through _t2.
    EXPECT_NEAR(r[0][1], 0.9 * smoothMin(sinCycles(f * (t - 0.0002))), 2e-4);
    // The glide's phase: 0.125 beat from 2^(7/12) f down to f.
    double fac = 7 * std::log(2.0) / 12, bprog = double(0.01f), help = 1 - bprog / 0.125;
    double glided = f * 0.125 * ((1 + 0.333 * fac) - help * (1 + 0.333 * fac * help * help)) / bprog;
    double tg = bprog * double(0.7895f);
    // The 0.001-beat attack ramp is fully open at beat 0.01, so env is 1.
    double env = smoothstep01(0, 0.001, bprog);
    EXPECT_NEAR(r[1][0], 0.9 * smoothMin(env * sinCycles(glided * tg)), 2e-4);
    EXPECT_TRUE(std::isfinite(r[1][0]));
}

// ---- The song ----------------------------------------------------------------

// mainSynth over the whole song, evaluated once for the group: frame times
// formed exactly as the synthesizer's entry point forms them, from
// v = (block offset, x + 0.5, y + 0.5, S); result (left, right, sidechain, BT).
class SynthSong : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The frames of one S = 128 block where drums and instruments all
        // play, rendered by the soundtrack renderer.
        std::free(sampleBuffer);
        // Any earlier buffer is released and the pointer cleared before the soundtrack is set up
        // again.
        sampleBuffer = nullptr;
        // A 128 x 128 texture holds 16384 samples per block, the S = 128 that add() assumes.
        demoSettings.sfxTextureSize = 128.0f;
        demoSettings.samplesPerBlock = 128 * 128;
        demoSettings.mute = 0;
        setupSoundtrack();
        renderSoundtrackBlock(renderedBlock);
        // Every 37th frame of that block, compared with the stored samples in the first test.
        for (int i = 0; i < 16384; i += 37)
            add(renderedBlock * 16384 + i);
        renderedEnd = inputs.size();

        // Frames spread over the whole song, and the frames at every tempo
        // join; then the frames past the song's end.
        std::mt19937 random(6);
        std::uniform_int_distribution<int> jitter(0, 369);
        // One frame in each stretch of 370, jittered by a fixed seed so every run checks the same
        // frames. n stays below 4519000 frames, about 102.47 s.
        for (int n = 0; n < 4519000; n += 370)
            add(n + jitter(random));
        for (double t : {25.7143, 30.2426, 35.0426, 35.8321, 100.1178, 102.4749})
            add(int(t * 44100 - 64.5));
        songEnd = inputs.size();
        // Times after the song's end, which must all be silent.
        for (double t : {102.4752, 102.5, 110.0, 118.8})
            add(int(t * 44100));
        sidechainAt = inputs.size();
        // Beat 17.0005: the drum-0 notes of patterns 13 (0.5) and 11 (0.8)
        // start together; beat 33.0005: pattern 14's alone (0.5); beat 33.2:
        // none sounds.
        for (double beat : {17.0005, 33.0005, 33.2})
            add(int((35.8321 + (beat - 17) / 0.7) * 44100 - 64.5));

        // Tsample is set before mainSynth runs. The sum rebuilds block start + x + 0.5 + (y + 0.5)
        // * 128, which is n + 64.5.
        results = synthProbe("Tsample = 1. / iSampleRate;\n"
                             "result.xy = mainSynth((v.x + v.y + v.z * v.w) * Tsample);\n"
                             "result.zw = vec2(sidechain, BT);",
                             inputs);
    }

    // Frame n at S = 128, as its pixel in its block.
    static void add(int n)
    {
        // Splits n into its block start and its index i in the block; the pixel is column i % 128,
        // row i / 128.
        int block = n / 16384, i = n % 16384;
        frames.push_back(n);
        inputs.push_back({float(block * 16384), float(i % 128) + 0.5f, float(i / 128) + 0.5f, 128.0f});
    }

    // The block holding 50 s: 50 * 44100 / 16384 = 134.58, so block 134.
    static constexpr int renderedBlock = int(50.0 * 44100 / 16384);
    static std::vector<Vec4> inputs, results;
    static std::vector<int> frames;
    static size_t renderedEnd, songEnd, sidechainAt;
};

std::vector<Vec4> SynthSong::inputs, SynthSong::results;
std::vector<int> SynthSong::frames;
size_t SynthSong::renderedEnd, SynthSong::songEnd, SynthSong::sidechainAt;

TEST_F(SynthSong, RenderedFramesAreTheSynthesizerAtTheirTimes)
{
    ASSERT_EQ(results.size(), inputs.size());
    int worst = 0, nonSilent = 0;
    for (size_t i = 0; i < renderedEnd; ++i)
        for (int c = 0; c < 2; ++c) {
            // Sample s is stored as floor((0.5 + 0.5 s) * 65535) - 32768; s = 0 gives 32767 -
            // 32768 = -1.
            int expected = int(std::floor((0.5f + 0.5f * results[i][size_t(c)]) * 65535.0f)) - 32768;
            // Interleaved stereo: frame n's left sample is at 2n and its right at 2n + 1.
            int stored = sampleBuffer[2 * size_t(frames[i]) + size_t(c)];
            worst = std::max(worst, std::abs(stored - expected));
            // Silence is stored as -1, so this counts sounding words; more than half of them must
            // sound.
            nonSilent += stored != -1;
        }
    EXPECT_LE(worst, 2) << "largest difference in 16-bit steps";
    EXPECT_GT(nonSilent, int(renderedEnd));
}

TEST_F(SynthSong, FiniteAndWithinFullScaleThroughout)
{
    // The mix has no limiter: where several loud drums meet (a snare roll
    // under pattern 14's snare at 81.23 s), a frame may go beyond 1, and its
    // stored word then saturates near full scale. Such frames stay rare and
    // the overshoot small.
    ASSERT_EQ(results.size(), inputs.size());
    int notFinite = 0, beyond = 0, overFullScale = 0, sounding = 0;
    float peak = 0;
    for (size_t i = renderedEnd; i < songEnd; ++i)
        for (int c = 0; c < 2; ++c) {
            float s = results[i][size_t(c)];
            notFinite += !std::isfinite(s);
            // Written as a negated comparison, so NaN also counts as beyond.
            beyond += !(std::abs(s) < 1.25f);
            overFullScale += !(std::abs(s) <= 1.0f);
            sounding += s != 0.0f;
            peak = std::max(peak, std::abs(s));
        }
    EXPECT_EQ(notFinite, 0);
    EXPECT_EQ(beyond, 0) << "peak " << peak;
    // Fewer samples over full scale than a thousandth of the frames checked.
    EXPECT_LT(overFullScale, int(songEnd - renderedEnd) / 1000) << "peak " << peak;
    // More than half of the samples, two per frame, must be nonzero.
    EXPECT_GT(sounding, int(songEnd - renderedEnd)) << "the song sounds";
}

TEST_F(SynthSong, SilentAfterTheEnd)
{
    ASSERT_EQ(results.size(), inputs.size());
    for (size_t i = songEnd; i < sidechainAt; ++i) {
        EXPECT_EQ(results[i][0], 0.0f) << "frame " << frames[i];
        EXPECT_EQ(results[i][1], 0.0f) << "frame " << frames[i];
    }
    // Stored as -1: the encoding of 0 is the word 32767.
    EXPECT_EQ(int(std::floor(0.5f * 65535.0f)) - 32768, -1);
}

TEST_F(SynthSong, SidechainFollowsTheDrumZeroNotes)
{
    ASSERT_EQ(results.size(), inputs.size());
    // With both notes the sidechain is 0.2, the value of the 0.8 note alone, not the product 0.5 *
    // 0.2. The 0.5 note alone gives 0.5, and no note leaves 1.
    const double expected[] = {0.2, 0.5, 1.0};
    for (size_t k = 0; k < 3; ++k) {
        const Vec4& r = results[sidechainAt + k];
        EXPECT_NEAR(r[2], expected[k], 1e-3) << "beat " << r[3];
    }
}

} // namespace
