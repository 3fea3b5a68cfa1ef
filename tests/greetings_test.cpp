// The scene "Greetings" (row 47) and its nine logo rows: the auxiliary
// functions the scene row defines for the logos, the two point-list logos
// against a CPU evaluation of their outlines, every logo's inside and outside,
// the logo order by beat, the blinking diffuse light, and the logo confined to
// the central tile. The functions are called from probes that carry the scene
// row's own text (its main renamed), linked with the beat and logo rows as in
// the show's program.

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

constexpr int sceneRow = 47;
constexpr float width = 64.0f, height = 36.0f;
const std::vector<int> linkedRows = {34, 28, 3, 10, 9, 13, 15, 17, 18, 20, 22};

std::string sceneText()
{
    return rowTextForProbe(sceneRow);
}

GlslProbe sceneProbe(const std::string& body, float iTime)
{
    GlslProbe probe;
    probe.declarations = sceneText();
    probe.body = body;
    probe.rows = linkedRows;
    probe.uniforms = {{"iResolution", {width, height}}, {"iTime", {iTime}}};
    return probe;
}

// ---- The auxiliary functions ----

TEST(Greetings, HexagonOfDpolygon)
{
    // Corners on the x axis and every 60 degrees, edge midpoints at 30 degrees
    // and a distance 0.5 cos 30 from the centre.
    const float pi = 3.14159265f, apothem = 0.5f * std::cos(pi / 6.0f);
    struct Case {
        const char* what;
        float x, y, expected;
    };
    const std::vector<Case> cases = {
        {"corner on +x", 0.5f, 0.0f, 0.0f},
        {"corner at 120 degrees", 0.5f * std::cos(2.0f * pi / 3.0f), 0.5f * std::sin(2.0f * pi / 3.0f), 0.0f},
        {"corner at -60 degrees", 0.25f, -0.5f * std::sin(pi / 3.0f), 0.0f},
        {"edge midpoint at 30 degrees", apothem * std::cos(pi / 6.0f), apothem * std::sin(pi / 6.0f), 0.0f},
        {"edge midpoint at -90 degrees", 0.0f, -apothem, 0.0f},
        {"near the centre", 1e-4f, 2e-5f, -0.5f},
        {"the centre itself", 0.0f, 0.0f, -0.5f},
        {"along the corner direction, outside", 0.8f, 0.0f, 0.3f},
        {"along the 180 degree corner, inside", -0.3f, 0.0f, -0.2f},
        {"along the 60 degree corner", 0.35f * std::cos(pi / 3.0f), 0.35f * std::sin(pi / 3.0f), -0.15f},
    };
    std::vector<Vec4> inputs;
    for (const Case& c : cases)
        inputs.push_back({c.x, c.y, 0.0f, 0.0f});
    const std::vector<Vec4> results =
        evaluateGlsl(sceneProbe("float d;\n    dpolygon(v.xy, 6., d);\n    result = vec4(d);", 0.0f), inputs);
    ASSERT_EQ(results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_NEAR(results[i][0], cases[i].expected, 2e-4f) << cases[i].what;
}

TEST(Greetings, DtriangleIsSignedForEitherWindingAndRotTurnsBothWays)
{
    // The triangle (0, 0), (1, 0), (0, 1) with its corners in both orders.
    struct Case {
        float x, y, expected;
    };
    const std::vector<Case> cases = {
        {0.2f, 0.2f, -0.2f},                              // inside, nearest the two legs
        {0.1f, 0.5f, -0.1f},                              // inside, nearest the left leg
        {0.45f, 0.45f, -0.1f / std::sqrt(2.0f)},          // inside, nearest the long side
        {0.5f, -0.2f, 0.2f},                              // below the base
        {-0.3f, -0.4f, 0.5f},                             // beyond the corner at the origin
        {1.0f, 1.0f, 1.0f / std::sqrt(2.0f)},             // beyond the long side
    };
    std::vector<Vec4> inputs;
    for (const Case& c : cases)
        inputs.push_back({c.x, c.y, 0.0f, 0.0f});
    const std::vector<Vec4> results = evaluateGlsl(
        sceneProbe("float a, b;\n"
                   "    dtriangle(v.xy, vec2(0.), vec2(1., 0.), vec2(0., 1.), a);\n"
                   "    dtriangle(v.xy, vec2(0.), vec2(0., 1.), vec2(1., 0.), b);\n"
                   "    mat2 m;\n    rot(1.5707963, m);\n"
                   "    result = vec4(a, b, (vec2(1., 0.) * m).y, (m * vec2(1., 0.)).y);",
                   0.0f),
        inputs);
    ASSERT_EQ(results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("at (" + std::to_string(cases[i].x) + ", " + std::to_string(cases[i].y) + ")");
        EXPECT_NEAR(results[i][0], cases[i].expected, 1e-5f) << "counter-clockwise corners";
        EXPECT_NEAR(results[i][1], cases[i].expected, 1e-5f) << "clockwise corners";
    }
    // v * m turns (1, 0) counter-clockwise onto (0, 1), m * v clockwise.
    EXPECT_NEAR(results[0][2], 1.0f, 1e-6f);
    EXPECT_NEAR(results[0][3], -1.0f, 1e-6f);
}

// ---- The two point-list logos ----

using Segment = OutlineSegment;

// The segments of a row's point list, read from the row's own text.
std::vector<Segment> pointList(int row, const std::string& head)
{
    return segmentsOf(rowArrayTokens(row, head));
}

std::vector<Segment> slimePath() { return pointList(3, "const float path[npts] = float[npts]("); }
std::vector<Segment> dawkisPath() { return pointList(9, "const float path1[npts1] = float[npts1]("); }

// The point-list distance on the CPU: the distance to the nearest segment,
// negative when an odd number of non-vertical segments passes at or above the
// point (scaled by `scale` first, the result divided by it).
float cpuPointList(float px, float py, const std::vector<Segment>& segments, float scale)
{
    const float x = scale * px, y = scale * py;
    float ret = 1.0f;
    int crossings = 0;
    for (const Segment& s : segments) {
        const float kx = x - s.x1, ky = y - s.y1, ex = s.x2 - s.x1, ey = s.y2 - s.y1;
        if (ex != 0.0f) {
            const float beta = kx / ex, alpha = ey * kx / ex - ky;
            if (beta >= 0.0f && beta <= 1.0f && alpha >= 0.0f)
                ++crossings;
        }
        const float t = std::clamp((kx * ex + ky * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
        ret = std::min(ret, std::hypot(kx - t * ex, ky - t * ey));
    }
    return (crossings % 2 ? -ret : ret) / scale;
}

TEST(Greetings, PointListsKeepTheirLoops)
{
    // Closed loops, segments joined end to start, and the leading segments.
    struct Expectation {
        std::vector<Segment> segments;
        std::vector<int> loops;
        std::vector<Segment> leading;
    };
    const std::vector<Expectation> lists = {
        {slimePath(), {13, 6, 5, 4, 12, 12},
         {{-0.5f, 0.145f, -0.5f, -0.029f}, {-0.5f, -0.029f, -0.353f, -0.029f},
          {-0.353f, -0.029f, -0.353f, -0.087f}, {-0.353f, -0.087f, -0.5f, -0.087f}}},
        {dawkisPath(), {56, 15, 7, 5, 5, 4},
         {{0.114f, -0.123f, 0.102f, -0.137f}, {0.102f, -0.137f, 0.040f, -0.137f},
          {0.040f, -0.137f, -0.013f, -0.078f}, {-0.013f, -0.078f, -0.064f, -0.137f}}},
    };
    for (size_t l = 0; l < lists.size(); ++l) {
        SCOPED_TRACE("point list " + std::to_string(l));
        const std::vector<Segment>& segments = lists[l].segments;
        int horizontal = 0, vertical = 0;
        for (const Segment& s : segments) {
            horizontal += s.y1 == s.y2;
            vertical += s.x1 == s.x2;
        }
        EXPECT_EQ(outlineLoops(segments), lists[l].loops);
        if (l == 0) {
            EXPECT_EQ(horizontal + vertical, 52) << "every segment horizontal or vertical";
        } else {
            EXPECT_EQ(horizontal, 33);
            EXPECT_EQ(vertical, 0);
        }
        ASSERT_GE(segments.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(segments[i].x1, lists[l].leading[i].x1);
            EXPECT_EQ(segments[i].y1, lists[l].leading[i].y1);
            EXPECT_EQ(segments[i].x2, lists[l].leading[i].x2);
            EXPECT_EQ(segments[i].y2, lists[l].leading[i].y2);
        }
    }
}

TEST(Greetings, PointListLogosCountOnlyNonVerticalSegmentsAbove)
{
    // A grid over each logo and around it: the GPU distance equals the CPU's,
    // which counts non-vertical segments only.
    struct Logo {
        const char* call;
        std::vector<Segment> segments;
        float scale;
    };
    const std::vector<Logo> logos = {{"dgreetlogo1(v.xy, d);", slimePath(), 0.7f},
                                     {"dgreetlogo4(v.xy, d);", dawkisPath(), 1.0f}};
    for (const Logo& logo : logos) {
        SCOPED_TRACE(logo.call);
        ASSERT_FALSE(logo.segments.empty());
        const float reach = 0.55f / logo.scale;
        std::vector<Vec4> inputs;
        for (int i = 0; i <= 60; ++i)
            for (int j = 0; j <= 20; ++j)
                inputs.push_back({-reach + 2.0f * reach * float(i) / 60.0f + 0.00037f,
                                  (-0.17f + 0.34f * float(j) / 20.0f) / logo.scale + 0.00021f, 0.0f, 0.0f});
        const std::vector<Vec4> results = evaluateGlsl(
            sceneProbe(std::string("float d;\n    ") + logo.call + "\n    result = vec4(d);", 0.0f), inputs);
        ASSERT_EQ(results.size(), inputs.size());
        int inside = 0;
        for (size_t k = 0; k < inputs.size(); ++k) {
            const float expected = cpuPointList(inputs[k][0], inputs[k][1], logo.segments, logo.scale);
            SCOPED_TRACE("at (" + std::to_string(inputs[k][0]) + ", " + std::to_string(inputs[k][1]) + ")");
            EXPECT_NEAR(std::abs(results[k][0]), std::abs(expected), 3e-5f);
            if (std::abs(expected) > 1e-4f) {
                EXPECT_EQ(results[k][0] < 0.0f, expected < 0.0f);
            }
            inside += expected < 0.0f;
        }
        EXPECT_GT(inside, 150) << "the grid should reach well inside the letters";
    }
}

// ---- Every logo ----

// Per slot: the call, a point inside the logo and one outside (logo units).
struct LogoCase {
    const char* call;
    float inX, inY, outX, outY;
    const char* where;
};

std::vector<LogoCase> logoCases()
{
    // dgreetlogo6 works in q = R(0.3)(1.1 x) with q.x scaled by 1.1 and shifted
    // by (-0.05, 0.2); its head is the circle of radius 1/6 around q = (-0.15,
    // 0.58). Back to x: undo the shift and the scale, turn by -0.3.
    const float qx = (-0.15f + 0.05f) / 1.1f, qy = 0.58f - 0.2f;
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    const float headX = (c * qx + s * qy) / 1.1f, headY = (-s * qx + c * qy) / 1.1f;
    return {
        {"dgreetlogo1(v.xy, d);", -0.226f / 0.7f, 0.0f, -0.01f / 0.7f, 0.058f / 0.7f,
         "the stem of the L / the gap between the i's stem and its dot"},
        {"dgreetlogo2(v.xy, d);", 0.3f, 0.4f, 0.0f, 0.5f, "beside the notch / in the notch"},
        {"dgreetlogo3(v.xy, d);", -0.575f / 1.2f - 0.1f, 0.05f / 1.2f, -0.3f / 1.2f - 0.1f, -0.65f / 1.2f,
         "on the first bar / in the middle of a hexagon ring"},
        {"dgreetlogo4(v.xy, d);", -0.466f, 0.0f, -0.428f, 0.0f, "the stem of the D / the hole of the D"},
        {"dgreetlogo5(v.xy, d);", 0.0f, 0.3f, 0.0f, -1.0f / 12.0f, "the forehead / in the snout"},
        {"dgreetlogo6(v.xy, d);", headX, headY, 0.6f, -0.6f, "the head / far from the figure"},
        {"dgreetlogo7(v.xy, d);", 0.2f, -0.1f, -0.45f, 0.275f, "the dress / the glass above the liquid"},
        {"dgreetlogo8(v.xy, d);", -1.0f / 6.0f / 1.2f, 0.6f / 1.2f, 0.0f, 0.1f / 1.2f,
         "the tall column / between two columns"},
        {"dfestrane(v.xy, 1., d);", 0.24f, 0.0f, 0.3f * std::cos(0.2f), 0.3f * std::sin(0.2f),
         "the full ring at 0.24 / between it and the arcs of 0.35"},
    };
}

TEST(Greetings, EveryLogoIsNegativeInsideAndPositiveOutside)
{
    for (const LogoCase& logo : logoCases()) {
        SCOPED_TRACE(std::string(logo.call) + " " + logo.where);
        const std::vector<Vec4> results =
            evaluateGlsl(sceneProbe(std::string("float d;\n    ") + logo.call + "\n    result = vec4(d);", 0.0f),
                         {{logo.inX, logo.inY, 0, 0}, {logo.outX, logo.outY, 0, 0}});
        ASSERT_EQ(results.size(), 2u);
        EXPECT_LT(results[0][0], -0.005f);
        EXPECT_GT(results[1][0], 0.005f);
    }
}

// ---- The scene ----

TEST(Greetings, LogoFollowsTheBeatsAndStaysInTheCentralTile)
{
    // Points just above the floor (z = 0.01) across the central tile. For every
    // slot, what the world would be there with that slot's logo: the floor and
    // the logo's slab joined. The nine slots differ on these points, so the
    // scene's values there tell which logo it shows.
    std::vector<Vec4> grid;
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j)
            grid.push_back({0.021f * float(i) + 0.0013f, 0.02f * float(j) + 0.0007f, 0.01f, 0.0f});
    std::vector<Vec4> inputs;
    for (int k = 0; k < 9; ++k)
        for (Vec4 p : grid) {
            p[3] = float(k);
            inputs.push_back(p);
        }
    const std::vector<Vec4> expected = evaluateGlsl(
        sceneProbe("float dl;\n"
                   "    vec2 y = 5. * v.xy;\n"
                   "    int k = int(v.w);\n"
                   "    if(k == 0) dgreetlogo1(y, dl); else if(k == 1) dgreetlogo2(y, dl);\n"
                   "    else if(k == 2) dgreetlogo3(y, dl); else if(k == 3) dgreetlogo4(y, dl);\n"
                   "    else if(k == 4) dgreetlogo5(y, dl); else if(k == 5) dgreetlogo6(y, dl);\n"
                   "    else if(k == 6) dgreetlogo7(y, dl); else if(k == 7) dgreetlogo8(y, dl);\n"
                   "    else dfestrane(y, 1., dl);\n"
                   "    zextrude(v.z, dl / 5., .05, dl);\n"
                   "    float g; vec2 cell;\n    dhexagonpattern(5. * v.xy, g, cell);\n"
                   "    g = abs(g / 5.) - .01;\n"
                   "    vec2 sdf;\n    add(vec2(v.z - .005 * sm(g), 0.), vec2(dl, 1.), sdf);\n"
                   "    result = vec4(sdf, 0., 0.);",
                   0.0f),
        inputs);
    ASSERT_EQ(expected.size(), inputs.size());
    auto signature = [&](const std::vector<Vec4>& values, size_t first) {
        std::vector<float> out;
        for (size_t i = first; i < first + grid.size(); ++i) {
            out.push_back(values[i][0]);
            out.push_back(values[i][1]);
        }
        return out;
    };
    for (size_t a = 0; a < 9; ++a)
        for (size_t b = a + 1; b < 9; ++b)
            ASSERT_NE(signature(expected, a * grid.size()), signature(expected, b * grid.size()))
                << "slots " << a << " and " << b << " look alike on the grid";

    // Points outside the central tile where a logo would be inside if it were
    // drawn around every tile's centre: each slot's inside point, moved to the
    // six neighbouring tiles.
    const std::vector<std::pair<float, float>> neighbours = {{1.6667f, 0.0f},  {-1.6667f, 0.0f},
                                                             {0.8333f, 1.5f},  {0.8333f, -1.5f},
                                                             {-0.8333f, 1.5f}, {-0.8333f, -1.5f}};
    struct Case {
        float iTime;
        int slot;
    };
    const std::vector<Case> cases = {{0.0f, 1}, {0.54f, 2}, {4.9f, 8}, {5.6f, 0}, {7.7f, 3}, {11.3f, 8}};
    const std::vector<LogoCase> logos = logoCases();
    for (const Case& c : cases) {
        SCOPED_TRACE("iTime " + std::to_string(c.iTime));
        const LogoCase& logo = logos[size_t(c.slot)];
        std::vector<Vec4> points = grid;
        for (const auto& [cx, cy] : neighbours)
            points.push_back({(cx + logo.inX) / 5.0f, (cy + logo.inY) / 5.0f, 0.01f, 0.0f});
        points.push_back({logo.inX / 5.0f, logo.inY / 5.0f, 0.01f, 0.0f});
        const std::vector<Vec4> results = evaluateGlsl(
            sceneProbe("vec4 ignored;\n    mainImage(ignored, vec2(.5));\n"
                       "    vec2 s;\n    main_scene(v.xyz, s);\n"
                       "    float g; vec2 cell;\n    dhexagonpattern(5. * v.xy, g, cell);\n"
                       "    g = abs(g / 5.) - .01;\n"
                       "    result = vec4(s, v.z - .005 * sm(g), floor(mod(.5 * nBeats, 9.)));",
                       c.iTime),
            points);
        ASSERT_EQ(results.size(), points.size());
        EXPECT_EQ(results[0][3], float(c.slot));
        EXPECT_EQ(signature(results, 0), signature(expected, size_t(c.slot) * grid.size()))
            << "the world is not that of slot " << c.slot;
        for (size_t k = grid.size(); k + 1 < points.size(); ++k) {
            EXPECT_EQ(results[k][1], 0.0f) << "a logo in a neighbouring tile, point " << k;
            EXPECT_EQ(results[k][0], results[k][2]) << "only the floor in a neighbouring tile, point " << k;
        }
        EXPECT_EQ(results.back()[1], 1.0f) << "the logo's inside point in the central tile";
    }
}

TEST(Greetings, LogoDiffuseLightBlinksEverySecond)
{
    // A logo hit lit straight along its normal and seen at right angles to the
    // mirrored light: no specular part, so the colour is (0.1 + f) times the
    // logo's red, with the diffuse weight f.
    struct Case {
        float iTime, weight;
    };
    for (const Case& c : std::vector<Case>{{0.25f, 1.0f}, {0.75f, 0.5f}, {3.1f, 1.0f}, {3.6f, 0.5f}}) {
        SCOPED_TRACE("iTime " + std::to_string(c.iTime));
        const std::vector<Vec4> results =
            evaluateGlsl(sceneProbe("vec3 col;\n"
                                    "    illuminate(vec3(0.), vec3(0., 0., 1.), vec3(1., 0., 0.), vec3(0., 0., 1.),"
                                    " col, vec2(0., 1.));\n"
                                    "    result = vec4(col, 0.);",
                                    c.iTime),
                         {{0, 0, 0, 0}});
        ASSERT_EQ(results.size(), 1u);
        const float factor = 0.1f + c.weight;
        EXPECT_NEAR(results[0][0], 0.93f * factor, 1e-5f);
        EXPECT_NEAR(results[0][1], 0.29f * factor, 1e-5f);
        EXPECT_NEAR(results[0][2], 0.20f * factor, 1e-5f);
    }
}

TEST(Greetings, FrameShowsARedLogoOnAGreyFloor)
{
    GlslProbe probe = sceneProbe("mainImage(result, v.xy);", 0.1f);
    std::vector<Vec4> inputs;
    for (int y = 0; y < int(height); ++y)
        for (int x = 0; x < int(width); ++x)
            inputs.push_back({float(x) + 0.5f, float(y) + 0.5f, 0.0f, 0.0f});
    const std::vector<Vec4> frame = evaluateGlsl(probe, inputs);
    ASSERT_EQ(frame.size(), inputs.size());
    int red = 0, grey = 0;
    for (const Vec4& p : frame) {
        red += p[0] > 2.0f * p[1] && p[0] > 0.05f;
        grey += std::abs(p[0] - p[1]) < 0.01f && std::abs(p[1] - p[2]) < 0.01f && p[0] > 0.01f;
    }
    EXPECT_GT(red, 10) << "the logo near the centre";
    EXPECT_LT(red, int(frame.size()) / 4);
    EXPECT_GT(grey, int(frame.size()) / 2) << "the floor around it";
    const Vec4& centre = frame[size_t(18 * 64 + 32)];
    EXPECT_GT(centre[0], 2.0f * centre[1]) << "the logo covers the middle of the picture";
}

} // namespace
