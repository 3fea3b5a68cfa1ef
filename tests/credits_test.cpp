// The scene "Credits" (row 46): the point lists it carries, the polygon rule
// behind its two shapes, where the shapes stand in the world, the emblem's
// beat-alternating diffuse light, the sign's outline and whole frames. The
// scene's functions are called from probes that carry the row's own text (its
// main renamed), so that a probe can also set the row's globals and
// instantiate the row's polygon macro over a test outline.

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

constexpr int sceneRow = 46, scaleRow = 34, nbeatsRow = 28, hashRow = 26;

std::string sceneText()
{
    return rowTextForProbe(sceneRow);
}

GlslProbe sceneProbe(const std::string& body, float iTime = 0.0f, float width = 64.0f, float height = 36.0f,
                     const std::string& extraDeclarations = "")
{
    GlslProbe probe;
    probe.declarations = sceneText() + extraDeclarations;
    probe.body = body;
    probe.rows = {scaleRow, nbeatsRow, hashRow};
    probe.uniforms = {{"iResolution", {width, height}}, {"iTime", {iTime}}};
    return probe;
}

// The numbers of the row's array `name` (sized by the constant `count`) as
// written, in order, skipping the comments between them.
std::vector<std::string> arrayTokens(const std::string& name, const std::string& count)
{
    return rowArrayTokens(sceneRow, "const float " + name + "[" + count + "] = float[" + count + "](");
}

using Segment = OutlineSegment;

std::vector<Segment> emblemSegments()
{
    return segmentsOf(arrayTokens("path", "npts"));
}

std::vector<Segment> signSegments()
{
    return segmentsOf(arrayTokens("path2", "npts2"));
}

struct PointList {
    const char* name;
    const char* count;
    int values;
    std::vector<int> loops;
    std::vector<std::string> leading; // the values of the first segments as written
};

TEST(CreditsScene, PointListsAreClosedLoopsOfTheirShapes)
{
    const std::vector<PointList> lists = {
        {"path", "npts", 280, {3, 14, 9, 15, 3, 12, 14},
         {"-0.337", "-0.054", "-0.321", "-0.071", "-0.321", "-0.071", "-0.297", "-0.055", "-0.297", "-0.055",
          "-0.337", "-0.054", "-0.060", "-0.139", "-0.128", "-0.099"}},
        {"path2", "npts2", 68, {3, 14},
         {"-0.028", "0.035", "0.066", "0.069", "0.066", "0.069", "-0.170", "0.086", "-0.170", "0.086", "-0.028",
          "0.035", "0.189", "0.143", "-0.500", "0.145"}},
    };
    const std::string source = shaderTable[sceneRow].source;
    for (const PointList& list : lists) {
        SCOPED_TRACE(list.name);
        const std::vector<std::string> tokens = arrayTokens(list.name, list.count);
        ASSERT_EQ(tokens.size(), size_t(list.values));
        EXPECT_NE(source.find("const int " + std::string(list.count) + " = " + std::to_string(list.values) + ";"),
                  std::string::npos);
        EXPECT_EQ(std::vector<std::string>(tokens.begin(), tokens.begin() + long(list.leading.size())), list.leading);
        for (const std::string& token : tokens) {
            const size_t point = token.find('.');
            EXPECT_TRUE(point != std::string::npos && token.size() - point - 1 == 3) << token;
        }

        const std::vector<Segment> segments = segmentsOf(tokens);
        for (const Segment& s : segments)
            EXPECT_NE(s.x1, s.x2) << "vertical segment";
        EXPECT_EQ(outlineLoops(segments), list.loops);
    }
}

// The unsigned distance from (x, y) to the nearest of the segments.
float nearestSegment(float x, float y, const std::vector<Segment>& segments)
{
    float best = 1e9f;
    for (const Segment& s : segments) {
        const float ex = s.x2 - s.x1, ey = s.y2 - s.y1;
        const float t = std::clamp(((x - s.x1) * ex + (y - s.y1) * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
        best = std::min(best, std::hypot(x - s.x1 - t * ex, y - s.y1 - t * ey));
    }
    return best;
}

TEST(CreditsScene, PolygonRuleCountsNonVerticalSegmentsAboveThePoint)
{
    // A test outline through the row's own polygon macro: a square with
    // vertical sides and a triangular hole, and a triangle apart whose left
    // side is vertical.
    const std::vector<Segment> outline = {
        {-1, -1, 1, -1},      {1, -1, 1, 1},     {1, 1, -1, 1},       {-1, 1, -1, -1},
        {-0.3f, -0.3f, 0.3f, -0.3f}, {0.3f, -0.3f, 0, 0.3f}, {0, 0.3f, -0.3f, -0.3f},
        {3, 1, 3, 2},         {3, 2, 4, 1.5f},    {4, 1.5f, 3, 1},
    };
    std::string values;
    for (const Segment& s : outline)
        for (float v : {s.x1, s.y1, s.x2, s.y2})
            values += (values.empty() ? "" : ", ") + std::to_string(v);
    const std::string count = std::to_string(4 * outline.size());
    // The three loops end after segments 4, 7 and 10; their bounding boxes.
    const std::string fixture = "\nconst float fixture[" + count + "] = float[" + count + "](" + values +
                                ");\nconst int fixture_ends[3] = int[3](16, 28, 40);\n"
                                "const vec4 fixture_boxes[3] = vec4[3](vec4(-1., -1., 1., 1.), "
                                "vec4(-.3, -.3, .3, .3), vec4(3., 1., 4., 2.));\n"
                                "pointlist_polygon(dfixture, fixture, 3, fixture_ends, fixture_boxes)\n";

    struct Case {
        const char* where;
        float x, y;
        bool inside;
    };
    const std::vector<Case> cases = {
        {"in the square, beside the hole", 0.8f, 0.0f, true},
        {"in the square, left of the hole", -0.8f, 0.5f, true},
        {"in the hole", 0.05f, -0.1f, false},
        {"above the square", 0.0f, 1.5f, false},
        {"below the square and its hole", 0.1f, -1.5f, false},
        {"right of the square", 1.5f, 0.5f, false},
        {"straight below a vertical side of the square", 1.0f, -2.0f, false},
        {"straight below the vertical side of the triangle", 3.0f, 0.0f, false},
        {"in the triangle", 3.2f, 1.5f, true},
        {"far away, where the distance is capped at 1", 10.0f, 10.0f, false},
    };
    std::vector<Vec4> inputs;
    for (const Case& c : cases)
        inputs.push_back({c.x, c.y, 0, 0});
    const std::vector<Vec4> results =
        evaluateGlsl(sceneProbe("float d;\n    dfixture(v.xy, d);\n    result = vec4(d);", 0.0f, 64.0f, 36.0f, fixture),
                     inputs);
    ASSERT_EQ(results.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.where);
        const float distance = std::min(1.0f, nearestSegment(c.x, c.y, outline));
        EXPECT_NEAR(results[k][0], c.inside ? -distance : distance, 1e-5f);
    }
}

TEST(CreditsScene, ShapesStandWhereTheirPointListsPutThem)
{
    const std::vector<Segment> emblem = emblemSegments(), sign = signSegments();
    ASSERT_EQ(emblem.size(), 70u);
    ASSERT_EQ(sign.size(), 17u);

    // Every point (x, y) of the emblem's list lies on the emblem's border at
    // world (x, 2y), every point of the sign's list on the sign's border at
    // (x/6, y/3) around the point where the sign is evaluated.
    std::vector<Vec4> inputs;
    for (const Segment& s : emblem)
        inputs.push_back({s.x1, 2.0f * s.y1, 1.0f, 0});
    for (const Segment& s : sign)
        inputs.push_back({s.x1 / 6.0f, s.y1 / 3.0f, 2.0f, 0});
    // Inside and outside, with the scale of the distances: (x, y, shape,
    // expected distance, or only its sign when that is 1 or -1). The points
    // keep off the abscissae of the list's corners, where the two segments
    // meeting at a corner both count.
    struct Probe {
        const char* where;
        float x, y, shape, expected;
    };
    const std::vector<Probe> probes = {
        {"0.1 left of the wing tip (-0.5, -0.04): twice the outline's distance", -0.6f, -0.08f, 1, 0.2f},
        {"in the left wing", -0.38f, 0.0f, 1, -1},
        {"in the window of the left wing", -0.318f, 2.0f * -0.06f, 1, 1},
        {"at the centre of the ring, where the sign stands", 0.01f, -0.05f, 1, 1},
        {"in the ring's band", 0.01f, 2.0f * 0.039f, 1, -1},
        {"in the crown", 0.005f, 2.0f * 0.09f, 1, -1},
        {"0.01 left of the sign's top left corner: a third of the outline's distance", -1.0f / 12.0f - 0.01f,
         0.145f / 3.0f, 2, 0.02f},
        {"in the sign's foot", 0.0f, -0.11f / 3.0f, 2, -1},
        {"in the hole of the sign's upper bowl", -0.044f / 6.0f, 0.063f / 3.0f, 2, 1},
    };
    for (const Probe& p : probes)
        inputs.push_back({p.x, p.y, p.shape, 0});
    const std::vector<Vec4> results = evaluateGlsl(
        sceneProbe("float d;\n    if(v.z == 1.) dcredits(v.xy, d);\n    else dampersand(v.xy, d);\n"
                   "    result = vec4(d);"),
        inputs);
    ASSERT_EQ(results.size(), inputs.size());
    for (size_t k = 0; k < emblem.size() + sign.size(); ++k)
        EXPECT_NEAR(results[k][0], 0.0f, 2e-6f) << "list point " << k << " at (" << inputs[k][0] << ", "
                                                << inputs[k][1] << ")";
    for (size_t k = 0; k < probes.size(); ++k) {
        const Probe& p = probes[k];
        const float got = results[emblem.size() + sign.size() + k][0];
        SCOPED_TRACE(p.where);
        if (p.expected == 1.0f || p.expected == -1.0f)
            EXPECT_GT(got * p.expected, 0.0f) << got;
        else
            EXPECT_NEAR(got, p.expected, 1e-5f);
    }

    // In the world: the sign's slab (material 2) stands 0.075 high around
    // (0, -0.05), the emblem's (material 1) 0.05 high. Just above a point of
    // each list's border, the nearest surface is that slab's top.
    const Segment& wingTip = emblem[3 + 8];
    ASSERT_EQ(wingTip.x1, -0.5f);
    const std::vector<Vec4> above = {{sign[3].x1 / 6.0f, sign[3].y1 / 3.0f - 0.05f, 0.076f, 0},
                                     {wingTip.x1, 2.0f * wingTip.y1, 0.051f, 0}};
    const std::vector<Vec4> world =
        evaluateGlsl(sceneProbe("vec2 s;\n    main_scene(v.xyz, s);\n    result = vec4(s, 0., 0.);"), above);
    ASSERT_EQ(world.size(), 2u);
    EXPECT_NEAR(world[0][0], 0.001f, 1e-5f);
    EXPECT_EQ(world[0][1], 2.0f) << "the sign";
    EXPECT_NEAR(world[1][0], 0.001f, 1e-5f);
    EXPECT_EQ(world[1][1], 1.0f) << "the emblem";
}

// illuminate with the light straight along the normal and the view across it,
// so that the colour is (0.1 + diffuse weight) times the base colour.
const std::string litAlongNormal =
    "    vec3 l = normalize(vec3(1., -1., 1.)), col = vec3(0.);\n"
    "    illuminate(v.xyz, l, normalize(vec3(1., 1., 0.)), l, col, vec2(0., v.w));\n";

TEST(CreditsScene, EmblemDiffuseWeightAlternatesWithTheBeats)
{
    struct Case {
        float iTime;
        float beat;
        float weight;
    };
    // nBeats is 160 at the start, 161 from 0.1798 and 162 from 0.5369; after
    // the tempo map ends at iTime 7.1429 the beats go on at the same pace.
    const std::vector<Case> cases = {
        {0.0f, 160, 0.5f}, {0.3f, 161, 1.0f}, {0.6f, 162, 0.5f}, {7.5f, 181, 1.0f}, {8.0f, 182, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("iTime " + std::to_string(c.iTime));
        const std::vector<Vec4> results =
            evaluateGlsl(sceneProbe("vec4 ignored;\n    mainImage(ignored, vec2(0.));\n" + litAlongNormal +
                                        "    result = vec4(col, nBeats);",
                                    c.iTime),
                         {{-0.4f, 0.0f, 0.05f, 1.0f}});
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0][3], c.beat);
        const float red[3] = {0.93f, 0.29f, 0.2f};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(results[0][size_t(k)], (0.1f + c.weight) * red[k], 2e-5f);
    }
}

TEST(CreditsScene, OnlyTheSignHasAnOutline)
{
    // A point of the sign's border in the world, and one deep in its foot.
    const std::vector<Segment> sign = signSegments();
    ASSERT_EQ(sign.size(), 17u);
    const float bx = sign[3].x1 / 6.0f, by = sign[3].y1 / 3.0f - 0.05f;
    const float fx = 0.0f, fy = -0.11f / 3.0f - 0.05f;
    const std::vector<Vec4> inputs = {{bx, by, 0.075f, 2}, {fx, fy, 0.075f, 2}, {bx, by, 0.05f, 1},
                                      {bx, by, 0.0f, 0}};
    const std::vector<Vec4> results = evaluateGlsl(
        sceneProbe("nBeats = 160.;\n" + litAlongNormal +
                       "    vec3 floorColour;\n    colorize_floor(v.xyz, vec3(0., 0., 1.), floorColour);\n"
                       "    result = vec4(v.w == 0. ? col / floorColour : col, 0.);",
                   0.0f, 640.0f, 360.0f),
        inputs);
    ASSERT_EQ(results.size(), inputs.size());

    // On the sign's border: darkened towards grey 0.3 (times 1.2 for the light).
    EXPECT_LT(results[0][0], 0.7f * 1.2f);
    EXPECT_GT(results[0][0], 0.3f * 1.2f - 1e-5f);
    EXPECT_EQ(results[0][0], results[0][1]);
    EXPECT_EQ(results[0][0], results[0][2]);
    // Inside the sign, away from its border: plain white.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(results[1][size_t(k)], 1.2f, 1e-5f);
    // The emblem and the floor at the same point carry no line.
    const float red[3] = {0.93f, 0.29f, 0.2f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(results[2][size_t(k)], 0.6f * red[k], 2e-5f) << "emblem";
        EXPECT_NEAR(results[3][size_t(k)], 0.4f, 2e-5f) << "floor, relative to its tile colour";
    }
}

// The whole scene on a 64 x 36 frame, rows from the bottom.
std::vector<Vec4> sceneFrame(float iTime, float faders = 0.0f)
{
    GlslProbe probe = sceneProbe("mainImage(result, v.xy);", iTime);
    for (int k = 0; k < 8; ++k)
        probe.uniforms["iFader" + std::to_string(k)] = {faders * float(k + 1)};
    std::vector<Vec4> inputs;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x)
            inputs.push_back({float(x) + 0.5f, float(y) + 0.5f, 0.0f, 0.0f});
    return evaluateGlsl(probe, inputs);
}

bool isRed(const Vec4& p)
{
    return p[0] > 0.15f && p[0] > 2.5f * p[1] && p[0] > 2.5f * p[2];
}

TEST(CreditsScene, FrameShowsEmblemAndSignOnTheFloorWithTheBeat)
{
    const std::vector<Vec4> even = sceneFrame(0.0f), odd = sceneFrame(0.3f);
    ASSERT_EQ(even.size(), 64u * 36u);
    ASSERT_EQ(odd.size(), even.size());

    // The emblem is red and brighter on odd beats; the sign is white near the
    // middle of the view; the floor fills the rest with greys.
    long red = 0, grey = 0;
    float evenRed = 0, oddRed = 0;
    bool white = false;
    for (size_t k = 0; k < even.size(); ++k) {
        const Vec4& p = even[k];
        for (float channel : p)
            ASSERT_TRUE(channel >= 0.0f && channel <= 1.0f);
        if (isRed(p) && isRed(odd[k])) {
            ++red;
            evenRed += p[0];
            oddRed += odd[k][0];
        }
        grey += std::abs(p[0] - p[1]) < 1e-3f && std::abs(p[1] - p[2]) < 1e-3f;
        const int x = int(k % 64), y = int(k / 64);
        if (std::abs(x - 32) <= 4 && std::abs(y - 18) <= 3 && std::min({p[0], p[1], p[2]}) > 0.6f)
            white = true;
    }
    EXPECT_GT(red, 64 * 36 / 10) << "the emblem covers a good part of the view";
    EXPECT_GT(oddRed, 1.3f * evenRed) << "diffuse weight 1 against 0.5";
    EXPECT_GT(grey, 64 * 36 / 3) << "the floor";
    EXPECT_TRUE(white) << "the sign";

    // The faders are declared but read nowhere.
    EXPECT_EQ(sceneFrame(0.0f, 0.37f), even);
}

} // namespace
