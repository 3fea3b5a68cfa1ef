// Scene "Scale Balls" (row 44): the beat values it works from, the balls'
// places and lift, the tile shades, the core colour blend at the pulse, the
// skin high above the floor, and the mirror bounce.
//
// Ball centres come from the row's own `rand`, evaluated on the GPU: no CPU
// sine reproduces the last bits that `rand` multiplies up.

#include "tests/scene_row_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int scaleBallsRow = 44;
constexpr int cubeSausageRow = 45;

// --------------------------------------------------------------------------
// Both floor scenes

// mainImage takes the beat index and pulse at show time: the scene time plus
// the scene's own start, so Scale Balls begins at beat 0 with no pulse and
// Cube Sausage at beat 64.
TEST(FloorScenes, BeatValuesFollowShowTime)
{
    struct Case {
        int row;
        float time;
        float beats, pulse;
    };
    const Case cases[] = {
        {scaleBallsRow, 0.0f, 0, 0},
        {scaleBallsRow, 0.235725f, 1, 1},  // the first pulse peak, 36.067825 s
        {scaleBallsRow, 10.1f, 28, 0},
        {cubeSausageRow, 0.0f, 64, 0},
        {cubeSausageRow, 0.236225f, 65, 1}, // the pulse peak at 58.925425 s
    };
    for (const Case& c : cases) {
        GlslProbe probe = sceneProbe(c.row, -7.0f, 0.5f, c.time, "",
                                     "vec4 col; mainImage(col, v.xy); result = vec4(nBeats, iScale, 0., 0.);");
        std::vector<Vec4> r = evaluateGlsl(probe, {{10, 10, 0, 0}});
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0][0], c.beats) << "row " << c.row << " at " << c.time;
        EXPECT_NEAR(r[0][1], c.pulse, 2e-3) << "row " << c.row << " at " << c.time;
    }
}

// Scale Balls draws every tile's shade anew on every beat; Cube Sausage keeps
// them. Within a beat neither changes with the time or the pulse.
TEST(FloorScenes, TileShadesAndTheBeat)
{
    const std::vector<Vec4> centres = tileCentres();
    ASSERT_GE(centres.size(), 20u);
    for (int row : {scaleBallsRow, cubeSausageRow}) {
        std::vector<Vec4> base = floorColourAt(row, 70, 0, 4.0f, centres);
        std::vector<Vec4> laterInBeat = floorColourAt(row, 70, 0.8f, 4.1f, centres);
        std::vector<Vec4> nextBeat = floorColourAt(row, 71, 0, 4.4f, centres);
        ASSERT_EQ(base.size(), centres.size());
        ASSERT_EQ(laterInBeat.size(), centres.size());
        ASSERT_EQ(nextBeat.size(), centres.size());
        size_t changed = 0;
        float lowest = 1, highest = 0;
        for (size_t i = 0; i < centres.size(); ++i) {
            // A tile is one grey between 0.6 and 1.
            EXPECT_EQ(base[i][0], base[i][1]);
            EXPECT_EQ(base[i][0], base[i][2]);
            EXPECT_GE(base[i][0], 0.6f);
            EXPECT_LE(base[i][0], 1.0f);
            lowest = std::min(lowest, base[i][0]);
            highest = std::max(highest, base[i][0]);
            EXPECT_EQ(laterInBeat[i][0], base[i][0]) << "row " << row << " tile " << i;
            if (nextBeat[i][0] != base[i][0])
                ++changed;
        }
        EXPECT_GT(highest - lowest, 0.2f) << "row " << row << ": the tiles differ from each other";
        if (row == scaleBallsRow)
            EXPECT_GE(changed, centres.size() * 9 / 10);
        else
            EXPECT_EQ(changed, 0u);
    }
}

// --------------------------------------------------------------------------
// Scale Balls

struct Ball {
    std::array<float, 3> centre;
    float radius;
};

// The three balls of a beat, placed from the row's rand as the scene seeds it.
std::vector<Ball> ballsOfBeat(float beats, float lift)
{
    GlslProbe probe = sceneProbe(scaleBallsRow, beats, 0, 0, "",
                                 "vec2 seed = vec2(v.x) + probeBeats;\n"
                                 "rand(seed + 1337., result.x); rand(seed + 5337., result.y); rand(seed + 3337., result.z);");
    std::vector<Vec4> r = evaluateGlsl(probe, {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}});
    std::vector<Ball> balls;
    for (const Vec4& b : r)
        balls.push_back({{b[0] - 0.5f, b[1] - 0.5f, 0.2f * b[2] + lift}, 0.2f * b[2]});
    return balls;
}

// Each ball rests on the plane z = 0.2 * pulse: its top is at twice its radius
// above that plane and its bottom on it. Points 0.013 beyond the core's surface
// lie outside the skin as well (which reaches at most 0.011 out), points 0.011
// inside lie inside the ball.
TEST(ScaleBalls, BallsRestOnThePlaneLiftedByThePulse)
{
    struct Case {
        float beats, pulse;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {57, 0}, {0, 1}, {57, 1}, {100, 0.5f}};
    for (const Case& c : cases) {
        const float lift = 0.2f * c.pulse;
        std::vector<Ball> balls = ballsOfBeat(c.beats, lift);
        ASSERT_EQ(balls.size(), 3u);
        std::vector<Vec4> points;
        std::vector<bool> inside;
        for (size_t i = 0; i < balls.size(); ++i) {
            const Ball& b = balls[i];
            if (b.radius < 0.02f)
                continue; // too small to probe 0.011 inside it
            auto clearOfOthers = [&](float z) {
                for (size_t j = 0; j < balls.size(); ++j) {
                    float dx = b.centre[0] - balls[j].centre[0], dy = b.centre[1] - balls[j].centre[1],
                          dz = z - balls[j].centre[2];
                    if (j != i && std::sqrt(dx * dx + dy * dy + dz * dz) < balls[j].radius + 0.012f)
                        return false;
                }
                return true;
            };
            auto probeAt = [&](float z, bool in) {
                points.push_back({b.centre[0], b.centre[1], z, 0});
                inside.push_back(in);
            };
            float top = lift + 2 * b.radius;
            probeAt(top - 0.011f, true);
            probeAt(lift + 0.011f, true);
            if (clearOfOthers(top + 0.013f))
                probeAt(top + 0.013f, false);
            if (lift > 0.05f && clearOfOthers(lift - 0.013f))
                probeAt(lift - 0.013f, false); // below a lifted ball: neither ball nor floor
        }
        ASSERT_GE(points.size(), 6u) << "beat " << c.beats;
        std::vector<Vec4> s = sceneAt(scaleBallsRow, c.beats, c.pulse, 1.0f, points);
        ASSERT_EQ(s.size(), points.size());
        for (size_t k = 0; k < points.size(); ++k) {
            std::string where = "beat " + std::to_string(c.beats) + " pulse " + std::to_string(c.pulse) + " at z " +
                                std::to_string(points[k][2]);
            if (inside[k]) {
                EXPECT_LT(s[k][0], 0.0f) << where;
                EXPECT_TRUE(s[k][1] == 1.0f || s[k][1] == 2.0f) << where << ": material " << s[k][1];
            } else {
                EXPECT_GT(s[k][0], 0.0f) << where;
            }
        }
    }
}

// The balls are a function of the beat index and the pulse alone: the same
// within a beat at any time, elsewhere on the next beat.
TEST(ScaleBalls, BallsMoveOnTheBeatOnly)
{
    std::vector<Vec4> points;
    for (int i = -6; i <= 6; ++i)
        for (int j = -6; j <= 6; ++j)
            for (float z : {0.03f, 0.12f, 0.24f, 0.36f})
                points.push_back({0.1f * float(i), 0.1f * float(j), z, 0});
    std::vector<Vec4> base = sceneAt(scaleBallsRow, 12, 0.3f, 4.3f, points);
    std::vector<Vec4> sameBeat = sceneAt(scaleBallsRow, 12, 0.3f, 4.45f, points);
    std::vector<Vec4> nextBeat = sceneAt(scaleBallsRow, 13, 0.3f, 4.3f, points);
    ASSERT_EQ(base.size(), points.size());
    ASSERT_EQ(sameBeat.size(), points.size());
    ASSERT_EQ(nextBeat.size(), points.size());
    size_t onBalls = 0, changed = 0;
    for (size_t k = 0; k < points.size(); ++k) {
        EXPECT_EQ(sameBeat[k][0], base[k][0]);
        EXPECT_EQ(sameBeat[k][1], base[k][1]);
        if (base[k][1] != 0 || nextBeat[k][1] != 0)
            ++onBalls;
        if (nextBeat[k][0] != base[k][0])
            ++changed;
    }
    EXPECT_GE(onBalls, 100u);
    EXPECT_GE(changed, 100u);
}

// Where the mirror ray from the floor leaves upwards, the pixel is the lit
// tile alone (darkened by a shadow or not), after the contrast curve 4 col^2.
// Pixels whose mirror ray meets a ball below zup do show the ball.
TEST(ScaleBalls, EscapingMirrorRaysAddNothing)
{
    const float time = 2.0f; // the second full second: the core's diffuse weight is 1
    const std::string declarations =
        "void scale(in float time, out float s);\n"
        "void nbeats(in float time, out float n);\n"
        "void main_normal(in vec3 x, out vec3 n, in float dx);\n"
        "void march_main(out vec3 x, in vec3 o, inout float d, in vec3 dir, in int N, out int i, out vec2 s);\n"
        "void march_reflected(out vec3 x, in vec3 o, inout float d, in vec3 dir, in int N, out int i, out vec2 s);\n";
    // The first hit of the view ray, lit, and where its mirror ray ends.
    const std::string litHit =
        "nbeats(35.8321 + iTime, nBeats); scale(35.8321 + iTime, iScale);\n"
        "vec2 uv = (v.xy - .5 * iResolution) / iResolution.y;\n"
        "vec3 o = vec3(0., -1., 1.), r = vec3(1., 0., 0.), u = cross(normalize(-o), -r),\n"
        "    dir = normalize(uv.x * r + uv.y * u - o), l = normalize(vec3(1., -1., 1.)), x, n, col, x1;\n"
        "vec2 s, s1; int i, i1; float d = -(o.z - .4) / dir.z, d1 = .01;\n"
        "march_main(x, o, d, dir, 250, i, s);\n"
        "main_normal(x, n, 5e-3);\n"
        "illuminate(x, n, dir, l, col, s);\n"
        "march_reflected(x1, x, d1, reflect(dir, n), 250, i1, s1);\n"
        "result = vec4(col, s.y != 0. ? 0. : x1.z >= .4 ? 1. : -1.);";
    std::vector<Vec4> pixels;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x)
            pixels.push_back({10.0f * float(x) + 5, 10.0f * float(y) + 5, 0, 0});
    std::vector<Vec4> hits = evaluateGlsl(sceneProbe(scaleBallsRow, 0, 0, time, declarations, litHit), pixels);
    std::vector<Vec4> image =
        evaluateGlsl(sceneProbe(scaleBallsRow, 0, 0, time, declarations, "mainImage(result, v.xy);"), pixels);
    ASSERT_EQ(hits.size(), pixels.size());
    ASSERT_EQ(image.size(), pixels.size());

    auto contrast = [](float c, float shadow) { return std::clamp(4.0f * (c * shadow) * (c * shadow), 0.0f, 1.0f); };
    auto isLitTile = [&](size_t k) {
        for (float shadow : {1.0f, 0.3f}) {
            bool same = true;
            for (size_t ch = 0; ch < 3; ++ch)
                same = same && std::abs(image[k][ch] - contrast(hits[k][ch], shadow)) < 1e-5f;
            if (same)
                return true;
        }
        return false;
    };
    size_t escaping = 0, mirroring = 0, mirroringDiffers = 0;
    for (size_t k = 0; k < pixels.size(); ++k) {
        if (hits[k][3] == 1.0f) {
            ++escaping;
            EXPECT_TRUE(isLitTile(k)) << "pixel " << pixels[k][0] << ", " << pixels[k][1];
        } else if (hits[k][3] == -1.0f) {
            ++mirroring;
            if (!isLitTile(k))
                ++mirroringDiffers;
        }
    }
    EXPECT_GE(escaping, 1000u);
    EXPECT_GE(mirroring, 20u);
    EXPECT_GE(mirroringDiffers, mirroring * 9 / 10);
}

// The core's colour blends from a to b = a seen 0.5 to 2 further along as |n.x|
// rises from iScale to 1. At the pulse's peak the ramp has no width: b only
// where |n.x| is 1. Lit with l across n and seen across l, the result is 0.1 of
// the blended colour.
TEST(ScaleBalls, CoreBlendFollowsThePulse)
{
    struct Case {
        float pulse;
        float nx;
        float weight; // of b
    };
    const Case cases[] = {
        {1, 1, 1},      {1, -1, 1},         {1, 0.999f, 0},  {1, 0.6f, 0}, {1, 0, 0},
        {0.5f, 0.75f, 0.5f}, {0, 0.5f, 0.5f}, {0, 1, 1},        {0, 0, 0},
    };
    const float time = 1.25f;
    const float x[3] = {0.1f, 0.2f, 0.3f};
    for (const Case& c : cases) {
        GlslProbe probe = sceneProbe(scaleBallsRow, 0, c.pulse, time, "",
                                     "vec3 n = vec3(v.x, sqrt(1. - v.x * v.x), 0.), col;\n"
                                     "illuminate(vec3(.1, .2, .3), n, vec3(1., 0., 0.), vec3(0., 0., 1.), col, vec2(0., 1.));\n"
                                     "result.xyz = col;");
        std::vector<Vec4> r = evaluateGlsl(probe, {{c.nx, 0, 0, 0}});
        ASSERT_EQ(r.size(), 1u);
        const float shift = 0.5f + 1.5f * c.pulse;
        for (int ch = 0; ch < 3; ++ch) {
            float a = 0.5f + 0.5f * std::cos(time + x[ch] + 2.0f * float(ch));
            float b = 0.5f + 0.5f * std::cos(time + x[ch] + shift + 2.0f * float(ch));
            EXPECT_NEAR(r[0][size_t(ch)], 0.1f * (a + (b - a) * c.weight), 2e-6)
                << "pulse " << c.pulse << " n.x " << c.nx << " channel " << ch;
        }
    }
}

// Mirror rays march on up to z = 12, far above every ball, where acos of the
// height is undefined: the world must stay a finite distance there.
TEST(ScaleBalls, WorldAboveTheUnitHeightIsFinite)
{
    std::vector<Vec4> points = {{0, 0, 1.0f, 0}, {0.3f, -0.2f, 1.5f, 0}, {-0.4f, 0.1f, 5, 0}, {0.1f, 0.9f, 11.9f, 0}};
    for (float pulse : {0.0f, 1.0f}) {
        std::vector<Vec4> s = sceneAt(scaleBallsRow, 3, pulse, 0.5f, points);
        ASSERT_EQ(s.size(), points.size());
        for (size_t k = 0; k < points.size(); ++k) {
            float z = points[k][2];
            EXPECT_TRUE(std::isfinite(s[k][0])) << "z " << z;
            // Above every ball (at most 0.6 high with the lift) and below z.
            EXPECT_GE(s[k][0], z - 0.62f) << "z " << z;
            EXPECT_LE(s[k][0], z) << "z " << z;
        }
    }
}

} // namespace
