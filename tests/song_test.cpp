// The compiled song image, decoded back as the synthesizer reads it, and the
// song compiler's refusal of broken sources.

#include "data/sequence_data.h"

#include "tests/support/scratch.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The lengths of the image's field arrays, which are laid end to end. The offsets below are built
// from these.
constexpr int NTRK = 10, NMOD = 74, NPTN = 18, NNOT = 1092, NDRM = 52;

// Field offsets of the image, as the synthesizer's accessors use them.
constexpr int trkSep = 0, trkSyn = 11, trkNorm = 21, trkRel = 31, trkPre = 41, trkSlide = 51;
// Module fields follow the track fields: NTRK + 1 separators and then five blocks of NTRK, so 11 +
// 5 * 10 = 61. Each module field is NMOD values long.
constexpr int modOn = 61, modOff = modOn + NMOD, modPtn = modOn + 2 * NMOD, modTransp = modOn + 3 * NMOD;
// Pattern separators start at 61 + 4 * 74 = 357 and hold NPTN + 1 = 19 values, so the note fields
// start at 376.
constexpr int ptnSep = modOn + 4 * NMOD;
// Seven note fields follow, each NNOT values long.
constexpr int noteOn = 376, noteOff = noteOn + NNOT, notePitch = noteOn + 2 * NNOT, notePan = noteOn + 3 * NNOT,
              noteVel = noteOn + 4 * NNOT, noteSlide = noteOn + 5 * NNOT, noteAux = noteOn + 6 * NNOT;
// 376 + 7 * 1092 = 8020, and the NDRM drum releases end at 8072.
constexpr int drumRel = noteOn + 7 * NNOT;

// Value i is the 16-bit word in bytes 2i and 2i + 1, low byte first.
int word(int i)
{
    return sequenceData[2 * i] | (sequenceData[2 * i + 1] << 8);
}

// The decoding of the synthesizer's rfloat, in double precision.
double value(int i)
{
    // Bit 15 is the sign, then a 5-bit exponent with bias 15 and a 10-bit significand, as in
    // binary16. 0x3C00 has exponent 15 and significand 0 and decodes to 1.0. Exponent 0 scales the
    // significand by 2^-24, without the leading 1.
    int d = word(i);
    int sign = d >> 15, exponent = (d >> 10) & 31, significand = d & 1023;
    double magnitude = exponent == 0 ? significand * std::ldexp(1.0, -24)
                                     : (1.0 + significand / 1024.0) * std::ldexp(1.0, exponent - 15);
    return sign ? -magnitude : magnitude;
}

// The binary16 value nearest to a decimal: what the song table stores.
double half(double decimal)
{
    // frexp gives the e with 2^(e-1) <= |x| < 2^e. binary16 keeps 11 significant bits there, so
    // neighbours lie 2^(e-11) apart, never closer than 2^-24. Worked: 0.36 has e = -1 and spacing
    // 2^-12, and 0.36 * 4096 = 1474.56 rounds to 1475, giving 0.360107421875.
    if (decimal == 0.0)
        return 0.0;
    int exponent = 0;
    std::frexp(std::fabs(decimal), &exponent);
    double spacing = std::ldexp(1.0, std::max(exponent - 11, -24));
    // In the default rounding mode nearbyint rounds halves to even, as conversion to binary16
    // does.
    return std::nearbyint(decimal / spacing) * spacing;
}

// Start and end, pitch or drum number, and velocity, each decoded to double.
struct PatternNote {
    double on, off, pitch, vel;
};

// The notes of pattern p run from its separator up to the next one, so pattern 0 holds notes 0 to
// 63.
std::vector<PatternNote> patternNotes(int p)
{
    std::vector<PatternNote> notes;
    for (int n = int(value(ptnSep + p)); n < int(value(ptnSep + p + 1)); ++n)
        notes.push_back({value(noteOn + n), value(noteOff + n), value(notePitch + n), value(noteVel + n)});
    return notes;
}

TEST(Song, ImageLayout)
{
    // Value 8071, the last one the synthesizer reads, is the B and A bytes of
    // texel 4035; everything after the song is zero.
    EXPECT_EQ(sequenceDataSize, 64 * 64 * 4);
    // The last field ends at value 8072. The song thus fills 16144 of the 16384 bytes of a 64 x 64
    // RGBA image.
    EXPECT_EQ(drumRel + NDRM, 8072);
    // Every byte after the song must be zero.
    for (int byte = 2 * 8072; byte < sequenceDataSize; ++byte)
        ASSERT_EQ(sequenceData[byte], 0) << "byte " << byte;
    // Drum 51's release is 1, so its word is 0x3C00.
    EXPECT_EQ(value(8071), half(1.0)) << "drum_rel(51)";
    // Bytes 16142 and 16143 hold value 8071. 16142 / 4 = 4035 with remainder 2, and texel 4035 is
    // column 3 of row 63, since 63 * 64 + 3 = 4035.
    EXPECT_EQ(sequenceData[4 * (63 * 64 + 3) + 3], 0x3C) << "high byte of 1.0 in the alpha of texel (3, 63)";
}

TEST(Song, TracksAndModules)
{
    struct Track {
        int syn;
        double norm, rel, pre, slide;
    } tracks[NTRK] = {{137, 0.56, 0.36, 0, 0.3},    {10, 0.4, 0.25, 0, 0.25},     {135, 0.9, 0.3, 0, 0.125},
                      {133, 0.16, 0.2, 0, 0.1337},  {109, 0.35, 0.07, 0, 0.1337}, {138, 0.6, 0.09, 0, 0.31},
                      {22, 0.53, 1.65, 0, 0.125},   {119, 0.5, 0.7, 0.09, 0.125}, {139, 1, 1, 0, 0},
                      {139, 1, 1, 0, 0}};
    // Track t owns the modules from separators[t] up to separators[t+1]; track 2, for example,
    // owns modules 4 to 9.
    const int separators[NTRK + 1] = {0, 2, 4, 10, 15, 23, 31, 34, 36, 52, 74};
    for (int t = 0; t <= NTRK; ++t)
        EXPECT_EQ(value(trkSep + t), separators[t]) << "trk_sep " << t;
    for (int t = 0; t < NTRK; ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        // Synthesizer numbers are whole and exact in binary16, so they are compared without half.
        EXPECT_EQ(value(trkSyn + t), tracks[t].syn);
        // Fractions are compared with their binary16 rounding, since the image cannot hold 0.56
        // exactly.
        EXPECT_EQ(value(trkNorm + t), half(tracks[t].norm));
        EXPECT_EQ(value(trkRel + t), half(tracks[t].rel));
        EXPECT_EQ(value(trkPre + t), half(tracks[t].pre));
        EXPECT_EQ(value(trkSlide + t), half(tracks[t].slide));
    }

    struct Module {
        double on, off;
        int pattern;
        double transp;
    };
    // Listed in module index order and grouped by the track separators above: two each for tracks
    // 0 and 1, six for track 2, and so on.
    std::vector<Module> modules = {
        {33, 49, 4, 24}, {49, 62, 10, 24},                                                       // track 0
        {33, 49, 4, 0},  {49, 62, 10, 24},                                                       // track 1
        {16, 17, 16, 12}, {17, 25, 7, 24}, {25, 33, 1, 24}, {33, 41, 1, 24}, {41, 49, 6, 24}, {49, 57, 1, 24},
        {17, 25, 0, 12}, {25, 33, 2, 24}, {33, 41, 3, 24}, {41, 49, 5, 24}, {49, 57, 3, 24},   // track 3
        {0, 8, 8, 36},   {8, 16, 8, 36},  {16, 17, 16, 72}, {17, 25, 0, 12}, {25, 33, 2, 24},
        {33, 41, 3, 24}, {41, 49, 5, 24}, {49, 57, 3, 24},                                      // track 4
        {0, 8, 9, 24},   {8, 16, 9, 24},  {16, 17, 16, 24}, {17, 25, 0, 12}, {25, 33, 2, 24},
        {33, 41, 1, 24}, {41, 49, 6, 24}, {49, 57, 1, 24},                                      // track 5
        {0, 8, 8, 24},   {8, 16, 8, 12},  {16, 17, 16, 60},                                     // track 6
        {8, 16, 8, 12},  {16, 17, 16, 12},                                                      // track 7
        {16, 17, 12, 0}, {17, 19, 13, 0}, {20, 21, 12, 0}, {21, 23, 13, 0}, {24, 25, 15, 0}, {25, 27, 13, 0},
        {28, 29, 12, 0}, {29, 31, 13, 0}, {32, 33, 15, 0}, {36, 37, 15, 0}, {40, 41, 12, 0}, {44, 45, 15, 0},
        {48, 49, 12, 0}, {52, 53, 15, 0}, {56, 57, 12, 0}, {57, 59, 13, 0},                     // track 8
        {16, 17, 17, 0}};                                                                       // track 9 ...
    // Track 9 goes on with eight modules of pattern 11 starting at 17 to 31 in steps of 2.
    for (int b = 17; b < 33; b += 2)
        modules.push_back({double(b), double(b + 2), 11, 0});
    // Then twelve of pattern 14 from 33 on.
    for (int b = 33; b < 57; b += 2)
        modules.push_back({double(b), double(b + 2), 14, 0});
    // One last module of pattern 13 brings track 9 to 1 + 8 + 12 + 1 = 22 modules, which is 74 -
    // 52 as its separators say.
    modules.push_back({57, 59, 13, 0});
    ASSERT_EQ(modules.size(), size_t(NMOD));
    for (int m = 0; m < NMOD; ++m) {
        SCOPED_TRACE("module " + std::to_string(m));
        // Starts, ends, pattern numbers and transpositions are whole numbers, exact in binary16,
        // so they are compared directly.
        EXPECT_EQ(value(modOn + m), modules[m].on);
        EXPECT_EQ(value(modOff + m), modules[m].off);
        EXPECT_EQ(value(modPtn + m), modules[m].pattern);
        EXPECT_EQ(value(modTransp + m), modules[m].transp);
    }
}

TEST(Song, PatternSeparatorsDrumReleasesAndZeroFields)
{
    // Pattern p holds notes separators[p] to separators[p+1] - 1. The last separator equals NNOT,
    // so every note belongs to a pattern.
    const int separators[NPTN + 1] = {0,   64,  128, 235, 384, 477, 588, 652, 685, 781,
                                      845, 923, 975, 999, 1001, 1075, 1079, 1084, 1092};
    for (int p = 0; p <= NPTN; ++p)
        EXPECT_EQ(value(ptnSep + p), separators[p]) << "ptn_sep " << p;

    // Drum numbers missing from the map must have release 0.
    std::map<int, double> releases = {{1, 0.36},  {2, 0.73},  {3, 0.07},  {4, 0.5},   {5, 0.25},  {6, 0.1},
                                      {7, 0.36},  {8, 0.36},  {10, 0.05}, {13, 0.25}, {16, 0.4},  {17, 0.4},
                                      {19, 0.4},  {20, 0.2},  {21, 0.4},  {23, 0.15}, {26, 0.15}, {27, 0.15},
                                      {28, 0.15}, {30, 0.15}, {33, 0.04}, {34, 0.04}, {39, 0.02}, {48, 0.2},
                                      {50, 0.5},  {51, 1}};
    for (int d = 0; d < NDRM; ++d)
        EXPECT_EQ(value(drumRel + d), releases.count(d) ? half(releases[d]) : 0.0) << "drum_rel " << d;

    for (int n = 0; n < NNOT; ++n) {
        // Raw words are compared, so even a negative zero, the sign bit alone, would fail.
        ASSERT_EQ(word(notePan + n), 0) << "pan of note " << n;
        ASSERT_EQ(word(noteSlide + n), 0) << "slide of note " << n;
        ASSERT_EQ(word(noteAux + n), 0) << "aux of note " << n;
    }
}

TEST(Song, Invariants)
{
    // Starts must rise strictly within a track. m begins one past the track's first module, so no
    // module is compared with the last one of the previous track.
    for (int t = 0; t < NTRK; ++t)
        for (int m = int(value(trkSep + t)) + 1; m < int(value(trkSep + t + 1)); ++m)
            EXPECT_GT(value(modOn + m), value(modOn + m - 1)) << "module " << m << " of track " << t;
    for (int p = 0; p < NPTN; ++p) {
        std::vector<PatternNote> notes = patternNotes(p);
        for (size_t i = 0; i < notes.size(); ++i) {
            EXPECT_GT(notes[i].off, notes[i].on) << "pattern " << p << " note " << i;
            if (i > 0) {
                // Starts may repeat, as pattern 12's notes 20 and 32 do, but never go back.
                EXPECT_GE(notes[i].on, notes[i - 1].on) << "pattern " << p << " note " << i;
            }
        }
    }
    // Every pattern a drum track plays has drum numbers 0 ... 51.
    for (int t = 8; t < NTRK; ++t)
        for (int m = int(value(trkSep + t)); m < int(value(trkSep + t + 1)); ++m)
            for (const PatternNote& note : patternNotes(int(value(modPtn + m)))) {
                // Each module of tracks 8 and 9 has its pattern checked, so a pattern that many
                // modules play is checked each time. A drum number must be whole and lie in the 52
                // drums that have releases.
                EXPECT_EQ(note.pitch, std::floor(note.pitch));
                EXPECT_GE(note.pitch, 0);
                EXPECT_LE(note.pitch, 51);
            }
}

TEST(Song, ListedPatternsNoteByNote)
{
    // Patterns with one 0.125-beat note every 0.125 beat, velocity 1.
    std::map<int, std::vector<int>> pitches = {
        {0, {42, 14, 14, 38, 14, 33, 14, 33, 41, 10, 10, 38, 9,  40, 33, 9,  42, 14, 14, 38, 14, 41,
             14, 38, 33, 10, 10, 50, 14, 38, 47, 43, 38, 14, 14, 33, 14, 38, 14, 41, 45, 15, 15, 41,
             15, 15, 39, 5,  38, 6,  6,  40, 6,  42, 7,  42, 43, 7,  7,  47, 7,  7,  50, 7}},
        {1, {18, 2, 2, 14, 2, 9,  2,  9,  17, -2, -2, 14, -3, 16, 9, -3, 18, 2, 2,  14, 2, 17,
             2,  14, 9, -2, -2, 26, 2, 14, 23, 19, 14, 2, 2,  9,  2, 14, 2, 17, 21, 3, 3,  17,
             3,  3,  15, 5, 14, 6,  6, 16, 6, 18, 7,  18, 19, 7,  7, 23, 7, 7, 26, 7}},
        {9, {12, 24, 36, 24, 0,  15, 19, 15, 3,  19, 34, 19, 8,  24, 39, 26, 27, 19, 20, 24, 31, 15,
             19, 27, 34, 17, 20, 24, 31, 20, 24, 27, 12, 12, 15, 12, 19, 12, 7,  8,  10, 10, 3,  5,
             -2, 0,  2,  2,  0,  0,  3,  0,  7,  8,  10, 8,  10, 10, 3,  5,  0,  10, 2,  10}},
    };
    // Pattern 6 is pattern 1 with its last seven notes, 57 to 63, replaced.
    pitches[6] = pitches[1];
    std::vector<int> ending = {12, 12, 19, 10, 10, 17, 10};
    std::copy(ending.begin(), ending.end(), pitches[6].begin() + 57);
    for (const auto& [p, list] : pitches) {
        std::vector<PatternNote> notes = patternNotes(p);
        ASSERT_EQ(notes.size(), 64u) << "pattern " << p;
        for (int i = 0; i < 64; ++i) {
            SCOPED_TRACE("pattern " + std::to_string(p) + " note " + std::to_string(i));
            // Multiples of 0.125 are exact in both binary16 and double, so starts and ends are
            // compared without half.
            EXPECT_EQ(notes[i].on, i * 0.125);
            EXPECT_EQ(notes[i].off, (i + 1) * 0.125);
            EXPECT_EQ(notes[i].pitch, list[i]);
            EXPECT_EQ(notes[i].vel, 1.0);
        }
    }

    // The short patterns in index order: start, end, pitch or drum, velocity.
    std::map<int, std::vector<PatternNote>> listed;
    const double roll20[8] = {0.2, 0.1, 0.3, 0.15, 0.4, 0.2, 0.6, 0.3};
    const double roll32[16] = {0.02, 0.05, 0.08, 0.03, 0.08, 0.09, 0.12, 0.15,
                               0.19, 0.22, 0.25, 0.21, 0.29, 0.24, 0.36, 0.3};
    // Pattern 12: each eighth holds one note of pitch 20 lasting the whole eighth and two
    // sixteenths of 32. That is three notes per eighth, 24 in all, matching separators 975 to 999.
    for (int k = 0; k < 8; ++k) {
        listed[12].push_back({k / 8.0, (k + 1) / 8.0, 20, roll20[k]});
        listed[12].push_back({k / 8.0, k / 8.0 + 1 / 16.0, 32, roll32[2 * k]});
        listed[12].push_back({k / 8.0 + 1 / 16.0, (k + 1) / 8.0, 32, roll32[2 * k + 1]});
    }
    // Pattern 13: two notes starting together, one lasting 0.0625 and one lasting 2.
    listed[13] = {{0, 0.0625, 0, 0.5}, {0, 2, 29, 0.6}};
    for (int k = 0; k < 4; ++k)
        listed[15].push_back({k * 0.25, (k + 1) * 0.25, 32, 0.24});
    // Pattern 16's five notes. 0.28125 and 0.53125 each end 0.15625 after their start, which
    // binary16 holds exactly.
    listed[16] = {{0, 0.125, 0, 1}, {0.125, 0.28125, 1, 1}, {0.375, 0.53125, 2, 1}, {0.625, 0.75, 2, 1},
                  {0.75, 0.875, 2, 1}};
    const double rising[4] = {0.2, 0.33, 0.5, 0.66};
    // Pattern 17: four quarter-beat pairs of drums 44 and 50, with rising velocity.
    for (int k = 0; k < 4; ++k) {
        listed[17].push_back({k * 0.25, (k + 1) * 0.25, 44, rising[k]});
        listed[17].push_back({k * 0.25, (k + 1) * 0.25, 50, rising[k]});
    }
    for (const auto& [p, expected] : listed) {
        std::vector<PatternNote> notes = patternNotes(p);
        ASSERT_EQ(notes.size(), expected.size()) << "pattern " << p;
        for (size_t i = 0; i < notes.size(); ++i) {
            SCOPED_TRACE("pattern " + std::to_string(p) + " note " + std::to_string(i));
            EXPECT_EQ(notes[i].on, expected[i].on);
            EXPECT_EQ(notes[i].off, expected[i].off);
            EXPECT_EQ(notes[i].pitch, expected[i].pitch);
            // Only velocity needs half; the listed starts and ends are exact binary fractions.
            EXPECT_EQ(notes[i].vel, half(expected[i].vel));
        }
    }
}

// What the song's summary table fixes of a composed pattern.
struct Summary {
    int pattern;
    size_t notes;
    // The latest end of any note.
    double length;
    // Every start must be a multiple of this.
    double grid;
    std::vector<double> lengths; // every note length that occurs, ascending
    double lowest, highest;      // pitch range, both ends reached
    int maxPolyphony;            // 0: not limited
    std::map<int, int> drums;    // drum patterns: how often each drum number plays
    // Compared after rounding to binary16.
    double minVelocity, maxVelocity;
};

TEST(Song, ComposedPatternsMatchTheirSummary)
{
    // Patterns 0, 1, 6, 9, 12, 13, 15, 16 and 17 are listed note by note above. These nine are the
    // rest, held only to their summary.
    const std::vector<Summary> summaries = {
        {2, 107, 8, 0.125, {0.125}, -10, 42, 3, {}, 1, 1},
        {3, 149, 8, 0.125, {0.125, 0.25, 0.375}, -5, 58, 3, {}, 1, 1},
        {4, 93, 16, 0.125, {0.125, 0.25, 0.375}, 34, 58, 0, {}, 1, 1},
        {5, 111, 8, 0.125, {0.125, 0.25}, -3, 46, 0, {}, 1, 1},
        {7, 33, 8, 0.125, {0.125}, -3, 7, 1, {}, 1, 1},
        {8, 96, 8, 0.125, {0.0625, 0.125, 0.25, 0.5}, 0, 51, 0, {}, 1, 1},
        {10, 78, 11.84375, 0.125, {0.125, 0.25, 1.59375}, 7, 57, 0, {}, 1, 1},
        {11, 52, 2, 0.0625, {}, 0, 50, 0,
         {{0, 7}, {27, 2}, {32, 6}, {44, 9}, {45, 1}, {46, 8}, {48, 8}, {49, 3}, {50, 8}}, 0.04, 0.8},
        {14, 74, 2, 0.03125, {}, 0, 50, 0, {{0, 4}, {12, 32}, {21, 10}, {27, 16}, {38, 8}, {50, 4}}, 0.02, 0.8},
    };
    for (const Summary& s : summaries) {
        SCOPED_TRACE("pattern " + std::to_string(s.pattern));
        std::vector<PatternNote> notes = patternNotes(s.pattern);
        ASSERT_EQ(notes.size(), s.notes);
        // The starting values lie outside any possible result; velocities lie in 0 ... 1, so 2 and
        // -1 give way to the first note.
        double length = 0, low = 1e9, high = -1e9, slow = 2, loud = -1;
        std::vector<double> lengths;
        std::map<int, int> drums;
        std::vector<std::pair<double, int>> edges;
        for (const PatternNote& note : notes) {
            // fmod is exact, so a start on the grid leaves exactly 0.
            EXPECT_EQ(std::fmod(note.on, s.grid), 0.0) << "start " << note.on << " is off the grid";
            length = std::max(length, note.off);
            low = std::min(low, note.pitch);
            high = std::max(high, note.pitch);
            slow = std::min(slow, note.vel);
            loud = std::max(loud, note.vel);
            lengths.push_back(note.off - note.on);
            // Drum counts are gathered for every pattern but compared only where the summary lists
            // drums.
            ++drums[int(note.pitch)];
            edges.push_back({note.on, 1});
            edges.push_back({note.off, -1});
        }
        EXPECT_EQ(length, s.length);
        EXPECT_EQ(low, s.lowest);
        EXPECT_EQ(high, s.highest);
        EXPECT_EQ(slow, half(s.minVelocity));
        EXPECT_EQ(loud, half(s.maxVelocity));
        // Drum patterns list no lengths, so they skip this check.
        if (!s.lengths.empty()) {
            std::sort(lengths.begin(), lengths.end());
            lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
            EXPECT_EQ(lengths, s.lengths);
        }
        if (!s.drums.empty()) {
            EXPECT_EQ(drums, s.drums);
        }
        if (s.maxPolyphony > 0) {
            // Ends sort before starts at the same time: a note that ends as
            // another starts does not sound with it.
            std::sort(edges.begin(), edges.end());
            int sounding = 0, most = 0;
            for (const auto& edge : edges)
                most = std::max(most, sounding += edge.second);
            EXPECT_EQ(most, s.maxPolyphony);
        }
    }
}

// ---- The compiler refuses broken sources ---------------------------------------

std::string readText(const fs::path& path)
{
    // Reads the whole file as one string.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct CompileRun {
    int exitCode;
    std::string output;
};

CompileRun compileSong(const std::string& source)
{
    // The next test finds song.bin by calling scratchFolder("song") again.
    const fs::path dir = scratchFolder("song");
    std::ofstream(dir / "song.txt") << source;
    // The compiler gets the source and two outputs, the C++ file and the binary image. stderr is
    // joined to stdout so its messages are captured too.
    std::string command = std::string(COMPILE_SONG) + " " + (dir / "song.txt").string() + " " +
                          (dir / "song.cpp").string() + " " + (dir / "song.bin").string() + " 2>&1";
    CompileRun run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[512];
    // fgets stops at each newline or full buffer. The pieces are appended in order, so long lines
    // arrive whole.
    while (pipe && fgets(buffer, sizeof buffer, pipe))
        run.output += buffer;
    int status = pipe ? pclose(pipe) : -1;
    // The exit code is -1 when the compiler could not be run or did not exit normally.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    // A fixture string missing from the song fails the case here. Otherwise the song would go on
    // unchanged and fail only because it compiles.
    EXPECT_NE(at, std::string::npos) << "fixture text not found: " << from;
    // Only the first occurrence is replaced.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(SongCompiler, TheSongSourceCompilesToTheImageInTheProgram)
{
    std::string song = readText(SONG_SOURCE);
    CompileRun run = compileSong(song);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    fs::path image = scratchFolder("song") / "song.bin";
    std::string bytes = readText(image);
    // The image must be exactly the size of the image the program embeds.
    ASSERT_EQ(bytes.size(), size_t(sequenceDataSize));
    // The string holds char, which may be signed, so each byte is compared as unsigned char.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), sequenceData,
                           [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; }));
}

TEST(SongCompiler, RefusesBrokenSongsWithTheReason)
{
    const std::string song = readText(SONG_SOURCE);
    struct Case {
        const char* what;
        std::string source;
        const char* message;
    } cases[] = {
        {"module out of order", replaced(song, "module 2 25 33 pattern 1", "module 2 12 33 pattern 1"),
         "modules of a track must start in rising order"},
        {"note ending before it starts", replaced(song, "note 0.625 0.75    2", "note 0.625 0.5     2"),
         "note must end after it starts"},
        {"drum number above 51", replaced(song, "hits drum 45 at 0", "hits drum 52 at 0"),
         "drum numbers 0 to 51"},
        {"a note too many", replaced(song, "note 0 2 29 vel 0.6", "note 0 2 29 vel 0.6\n  note 1 2 29"),
         "the song has 1093 notes; the synthesizer is built for 1092"},
        {"a module too few", replaced(song, "module 9 57 59 pattern 13 transp 0", ""),
         "the song has 73 modules; the synthesizer is built for 74"},
        {"lane running past the pattern", replaced(song, "  | .2 .33 .5 .66\nend", "  | . .2 .33 .5 .66\nend"),
         "declared 1 beats long but its last note ends at 1.25"},
        {"velocity above 1", replaced(song, "| .24 .24 .24 .24", "| .24 .24 .24 1.5"), "velocity must lie in 0 ... 1"},
        {"unknown statement", song + "\ntempo 120\n", "unknown statement \"tempo\""},
        {"pitch that is no number", replaced(song, "| 45 -\n", "| 45 x\n"), "pitch: \"x\" is not a number"},
    };
    // Each case changes one thing. An added note gives 1093 notes, and a removed module line
    // leaves 73. One more entry before pattern 17's velocities .2 .33 .5 .66 makes five
    // quarter-beat slots in a 1-beat pattern, the last ending at 1.25.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompileRun run = compileSong(c.source);
        // Each refusal must end with a nonzero code, state its reason, and name song.txt so the
        // place in the source can be found.
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("song.txt:"), std::string::npos) << "names the source: " << run.output;
    }
}

} // namespace
