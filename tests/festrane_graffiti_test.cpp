// The scene "Festrane Graffiti" (row 43): the lettering outline it carries,
// its lettering distance against a CPU evaluation of the same outline, the
// white start, and the slabs that rise with the beats. The scene's functions
// are called from probes that carry the row's own text (its main renamed).

#include "gpu/shader_tables.h"
#include "tests/support/glsl_eval.h"
#include "tests/support/row_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int sceneRow = 43, scaleRow = 34, nbeatsRow = 28;
constexpr float width = 64.0f, height = 36.0f;

std::string sceneText()
{
    return rowTextForProbe(sceneRow);
}

GlslProbe sceneProbe(const std::string& body, float iTime)
{
    GlslProbe probe;
    probe.declarations = sceneText();
    probe.body = body;
    probe.rows = {scaleRow, nbeatsRow};
    probe.uniforms = {{"iResolution", {width, height}}, {"iTime", {iTime}}};
    return probe;
}

// The numbers of the row's `path` array as written, in order.
std::vector<std::string> pathTokens()
{
    return rowArrayTokens(sceneRow, "const float path[npts] = float[npts](");
}

using Segment = OutlineSegment;

std::vector<Segment> pathSegments()
{
    return segmentsOf(pathTokens());
}

TEST(FestraneGraffiti, LetteringOutlineKeepsItsShape)
{
    std::vector<std::string> tokens = pathTokens();
    ASSERT_EQ(tokens.size(), 336u);
    EXPECT_NE(std::string(shaderTable[sceneRow].source).find("const int npts = 336;"), std::string::npos);
    for (const std::string& token : tokens) {
        const size_t point = token.find('.');
        EXPECT_TRUE(point != std::string::npos && token.size() - point - 1 == 3) << token << " has not three decimals";
    }

    std::vector<Segment> segments = pathSegments();
    for (const Segment& s : segments)
        EXPECT_NE(s.x1, s.x2) << "vertical segment";
    EXPECT_EQ(outlineLoops(segments), (std::vector<int>{4, 14, 3, 6, 6, 10, 6, 9, 3, 3, 8, 12}));

    const std::vector<std::string> leading = {
        "0.449", "-0.013", "0.448", "-0.053", "0.448", "-0.053", "0.495", "-0.048",
        "0.495", "-0.048", "0.500", "0.001",  "0.500", "0.001",  "0.449", "-0.013",
        "0.338", "-0.029", "0.315", "-0.025", "0.315", "-0.025", "0.328", "-0.079"};
    EXPECT_EQ(std::vector<std::string>(tokens.begin(), tokens.begin() + long(leading.size())), leading);
}

// The lettering distance worked out on the CPU in single precision, step by
// step as the row does it.
float cpuLettering(float px, float py, const std::vector<Segment>& segments)
{
    const float x = px * (2.0f / 3.0f), y = py * (2.0f / 3.0f);
    float ret = 1.0f;
    int crossings = 0;
    for (const Segment& s : segments) {
        const float kx = x - s.x1, ky = y - s.y1, ex = s.x2 - s.x1, ey = s.y2 - s.y1;
        const float beta = kx / ex, alpha = ey * beta - ky;
        if (beta >= 0.0f && beta <= 1.0f && alpha >= 0.0f)
            ++crossings;
        const float t = std::clamp((kx * ex + ky * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
        ret = std::min(ret, std::hypot(kx - t * ex, ky - t * ey));
    }
    return (crossings % 2 ? -ret : ret) * 1.5f;
}

TEST(FestraneGraffiti, LetteringDistanceFollowsTheOutline)
{
    const std::vector<Segment> segments = pathSegments();
    ASSERT_EQ(segments.size(), 84u);

    // A grid over the lettering and around it (which spans [-0.75, 0.75] x
    // [-0.2175, 0.2175] here), and far points where the distance is capped.
    std::vector<Vec4> inputs;
    for (int i = 0; i <= 80; ++i)
        for (int j = 0; j <= 24; ++j)
            inputs.push_back({-0.8f + 0.02f * float(i) + 0.0013f, -0.26f + 0.02f * float(j) + 0.0007f, 0.0f, 0.0f});
    for (Vec4 far : std::vector<Vec4>{{3.0f, 3.0f, 0, 0}, {-2.5f, 0.0f, 0, 0}, {0.0f, -2.0f, 0, 0}})
        inputs.push_back(far);

    const std::vector<Vec4> results =
        evaluateGlsl(sceneProbe("float d;\n    dfestrane(v.xy, d);\n    result = vec4(d);", 0.0f), inputs);
    ASSERT_EQ(results.size(), inputs.size());
    int inside = 0;
    for (size_t k = 0; k < inputs.size(); ++k) {
        const float expected = cpuLettering(inputs[k][0], inputs[k][1], segments);
        const float got = results[k][0];
        SCOPED_TRACE("at (" + std::to_string(inputs[k][0]) + ", " + std::to_string(inputs[k][1]) + ")");
        EXPECT_NEAR(std::abs(got), std::abs(expected), 2e-5f);
        if (std::abs(expected) > 1e-4f) {
            EXPECT_EQ(got < 0.0f, expected < 0.0f);
        }
        inside += expected < 0.0f;
    }
    EXPECT_GT(inside, 150) << "the grid should reach well inside the letters";
    for (size_t k = inputs.size() - 3; k < inputs.size(); ++k)
        EXPECT_EQ(results[k][0], 1.5f) << "distances are capped at 1.5";
}

TEST(FestraneGraffiti, HolesAreOutsideByTheEvenOddRule)
{
    // Loop 3 is the hole of the final e, inside loop 2; loop 9 the hole of the
    // a, inside loop 11. Their centres lie inside two loops, so outside the
    // lettering, while a point of the e's body between hole and rim is inside.
    const std::vector<Segment> segments = pathSegments();
    ASSERT_EQ(segments.size(), 84u);
    auto centre = [&](size_t firstSegment) {
        const Segment* s = &segments[firstSegment];
        return Vec4{1.5f * (s[0].x1 + s[1].x1 + s[2].x1) / 3.0f, 1.5f * (s[0].y1 + s[1].y1 + s[2].y1) / 3.0f, 0, 0};
    };
    const size_t eHole = 4 + 14, aHole = 4 + 14 + 3 + 6 + 6 + 10 + 6 + 9;
    const std::vector<Vec4> inputs = {centre(eHole), centre(aHole), {1.5f * 0.236f, 1.5f * 0.03f, 0, 0}};
    const std::vector<Vec4> results =
        evaluateGlsl(sceneProbe("float d;\n    dfestrane(v.xy, d);\n    result = vec4(d);", 0.0f), inputs);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_GT(results[0][0], 0.0f) << "inside the hole of the e";
    EXPECT_GT(results[1][0], 0.0f) << "inside the hole of the a";
    EXPECT_LT(results[2][0], 0.0f) << "in the body of the e";
}

// The whole scene on a 64 x 36 frame at one scene time, with the given fader
// values: one colour per pixel, rows from the bottom.
std::vector<Vec4> sceneFrame(float iTime, float faders = 0.0f)
{
    GlslProbe probe = sceneProbe("mainImage(result, v.xy);", iTime);
    for (int k = 0; k < 8; ++k)
        probe.uniforms["iFader" + std::to_string(k)] = {faders * float(k + 1)};
    std::vector<Vec4> inputs;
    for (int y = 0; y < int(height); ++y)
        for (int x = 0; x < int(width); ++x)
            inputs.push_back({float(x) + 0.5f, float(y) + 0.5f, 0.0f, 0.0f});
    return evaluateGlsl(probe, inputs);
}

TEST(FestraneGraffiti, StartsWhiteAndClearsWithinOneSecond)
{
    const std::vector<Vec4> start = sceneFrame(0.0f);
    ASSERT_EQ(start.size(), size_t(width * height));
    for (const Vec4& pixel : start)
        ASSERT_EQ(pixel, (Vec4{1.0f, 1.0f, 1.0f, 1.0f}));

    const std::vector<Vec4> half = sceneFrame(0.5f);
    ASSERT_EQ(half.size(), start.size());
    for (const Vec4& pixel : half)
        for (int c = 0; c < 3; ++c)
            ASSERT_GE(pixel[size_t(c)], 0.5f) << "half way the white still covers half";

    const std::vector<Vec4> clear = sceneFrame(1.0f);
    ASSERT_EQ(clear.size(), start.size());
    const long dark = std::count_if(clear.begin(), clear.end(), [](const Vec4& p) {
        return std::min({p[0], p[1], p[2]}) < 0.3f;
    });
    EXPECT_GT(dark, long(clear.size() / 10)) << "the wall, the backing and the letters show from one second";

    // The faders are declared but read nowhere.
    EXPECT_EQ(sceneFrame(1.0f, 0.37f), clear);
}

TEST(FestraneGraffiti, SlabsRiseOneStepPerBeat)
{
    // A point deep inside a letter and one well outside any, in the wall's
    // coordinates (main_scene squeezes y by 0.8 before the lettering), chosen
    // so that the jitter of up to 0.035 cannot move them across a border.
    const std::vector<Segment> segments = pathSegments();
    ASSERT_EQ(segments.size(), 84u);
    float insideX = 0, insideY = 0, best = 0;
    for (int i = 0; i < 300; ++i)
        for (int j = 0; j < 80; ++j) {
            const float x = -0.75f + 0.005f * float(i), y = -0.2f + 0.005f * float(j);
            const float d = cpuLettering(x, 0.8f * y, segments);
            if (d < best) {
                best = d;
                insideX = x;
                insideY = y;
            }
        }
    ASSERT_LT(best, -0.07f);
    ASSERT_GT(cpuLettering(0.0f, 0.8f * 0.4f, segments), 0.07f);

    // Just above the wall (z = 0.01), the core's top stands 0.0025 higher per
    // beat over the inside point, while the outside point sees the bare wall.
    const float z = 0.01f;
    const std::vector<Vec4> inputs = {{insideX, insideY, z, 0}, {0.0f, 0.4f, z, 0}};
    const float beat = 0.35715f;
    for (int beats : {0, 1, 2, 3, 6}) {
        SCOPED_TRACE("beat " + std::to_string(beats));
        const float iTime = beats == 0 ? 0.0f : float(beats) * beat + 0.05f;
        const std::vector<Vec4> results = evaluateGlsl(
            sceneProbe("vec4 ignored;\n    mainImage(ignored, vec2(0.));\n"
                       "    vec2 s;\n    main_scene(v.xyz, s);\n    result = vec4(s, nBeats, 0.);",
                       iTime),
            inputs);
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[0][2], float(beats));
        EXPECT_NEAR(results[0][0], (z - 0.0025f * float(beats) - 0.001f) / 4.0f, 1e-6f);
        EXPECT_EQ(results[0][1], 1.0f) << "material";
        EXPECT_NEAR(results[1][0], (z - 0.001f) / 4.0f, 1e-6f);
    }
}

} // namespace
