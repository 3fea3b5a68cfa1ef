// The scene "Logo Vantrel" (rows 39 and 5): the logo cube against its cut
// table worked out on the CPU, the world of three nested hollow logos in a
// room, the camera's path, white for rays that run out of steps, and the fades
// over the traced colour. Probes carry the scene row's own text with its main
// renamed, linked as program 1 links it.

#include "gpu/shader_tables.h"
#include "tests/scene_row_probe.h"
#include "tests/support/glsl_eval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int sceneRow = 39;
const std::vector<int> linkedRows = {34, 28, 6, 32, 36, 0, 5, 29};

using Vec3 = std::array<float, 3>;

float mixf(float a, float b, float t)
{
    return a * (1 - t) + b * t;
}

float smoothstep01(float x)
{
    const float t = std::clamp(x, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

GlslProbe vantrelProbe(float time, const std::string& body)
{
    GlslProbe probe;
    probe.declarations = "uniform float iTime;\nuniform vec2 iResolution;\n"
                         "void dboxvantrel(in vec3 x, in float size, out vec2 sdf);\n"
                         "void scene(in vec3 x, out vec2 sdf);\n"
                         "void camera(in vec2 uv, out vec3 o, out vec3 dir);\n"
                         "void trace(in vec3 o, in vec3 dir, out vec3 col);\n"
                         "void mainImage(out vec4 fragColor, in vec2 fragCoord);\n";
    probe.body = body;
    probe.sources = {sceneRowWithoutMain(sceneRow)};
    probe.rows = linkedRows;
    probe.uniforms["iTime"] = {time};
    probe.uniforms["iResolution"] = {64.0f, 36.0f};
    return probe;
}

// --------------------------------------------------------------------------
// The logo cube and the world, on the CPU

float dbox3(Vec3 x, Vec3 b)
{
    float outside = 0, inside = -1e30f;
    for (size_t k = 0; k < 3; ++k) {
        const float q = std::abs(x[k]) - b[k];
        outside += std::max(q, 0.0f) * std::max(q, 0.0f);
        inside = std::max(inside, q);
    }
    return std::sqrt(outside) + std::min(inside, 0.0f);
}

struct Cut {
    int mirror; // -1: none, else the axis mirrored
    Vec3 centre, extent;
};

// The ten cuts, in the cube's own units (half-edge 0.2).
const Cut cuts[10] = {
    {-1, {0.1f, 0, 0}, {0.02f, 0.3f, 0.12f}},   {-1, {0.05f, 0, 0.1f}, {0.07f, 0.3f, 0.02f}},
    {-1, {0, 0, 0}, {0.02f, 0.3f, 0.1f}},       {-1, {-0.05f, 0, -0.1f}, {0.07f, 0.3f, 0.02f}},
    {-1, {-0.1f, 0, 0.1f}, {0.02f, 0.3f, 0.02f}}, {-1, {0, 0, -0.04f}, {0.3f, 0.02f, 0.08f}},
    {-1, {0, 0, 0.1f}, {0.3f, 0.02f, 0.02f}},   {1, {0, 0.05f, 0}, {0.1f, 0.03f, 0.3f}},
    {1, {0.06f, 0.1f, 0}, {0.08f, 0.021f, 0.3f}}, {0, {0.119f, 0, 0}, {0.021f, 0.08f, 0.3f}},
};

struct Sdf {
    float d, material;
    float margin; // how far the material decisions were from a tie
};

Sdf boxVantrel(Vec3 x, float size)
{
    Vec3 p = {x[0] / size, x[1] / size, x[2] / size};
    Sdf s{dbox3(p, {0.2f, 0.2f, 0.2f}), 1, 1e30f};
    for (const Cut& cut : cuts) {
        Vec3 q = p;
        if (cut.mirror >= 0)
            q[size_t(cut.mirror)] = std::abs(q[size_t(cut.mirror)]);
        const float d = dbox3({q[0] - cut.centre[0], q[1] - cut.centre[1], q[2] - cut.centre[2]}, cut.extent);
        s.d = std::max(-d, s.d);
        if (s.d >= d)
            s.material = 2;
        s.margin = std::min(s.margin, std::abs(s.d - d) * size);
    }
    s.d *= size;
    return s;
}

void addTo(Sdf& a, Sdf b)
{
    const float margin = std::min({a.margin, b.margin, std::abs(a.d - b.d)});
    if (!(a.d < b.d))
        a = b;
    a.margin = margin;
}

// The world, with the rotations written as the axis permutations they are.
Sdf world(Vec3 x)
{
    const Vec3 x1 = {x[1], x[2], x[0]};
    Sdf s = boxVantrel({x1[0] + 0.1f, x1[1], x1[2]}, 0.5f);
    const Vec3 x2 = {x[2], -x[0], -x[1]};
    addTo(s, boxVantrel(x2, 5));
    const Vec3 x3 = {x[1], x[0], -x[2]};
    addTo(s, boxVantrel({x3[0], x3[1] - 2, x3[2]}, 50));
    s.d = std::abs(s.d) - 0.001f;
    addTo(s, {-dbox3(x3, {100, 100, 100}), 2, 1e30f});
    return s;
}

// Points of a lattice around `centre`, `count` a side, within +-reach, set off
// the lattice of the cuts' edges by odd fractions.
std::vector<Vec4> lattice(Vec3 centre, float reach, int count)
{
    std::vector<Vec4> points;
    const float step = 2 * reach / float(count);
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j)
            for (int k = 0; k < count; ++k)
                points.push_back({centre[0] - reach + (float(i) + 0.137f) * step,
                                  centre[1] - reach + (float(j) + 0.291f) * step,
                                  centre[2] - reach + (float(k) + 0.413f) * step, 0});
    return points;
}

// The logo cube at three sizes: distance and material as the table of cuts
// gives them, point by point. Materials are compared where no decision was a
// near tie.
TEST(LogoVantrel, LogoCubeFollowsItsCuts)
{
    for (float size : {1.0f, 0.5f, 5.0f}) {
        const std::vector<Vec4> points = lattice({0, 0, 0}, 0.26f * size, 21);
        GlslProbe probe = vantrelProbe(0, "dboxvantrel(v.xyz, " + std::to_string(size) + ", result.xy);");
        const std::vector<Vec4> gpu = evaluateGlsl(probe, points);
        ASSERT_EQ(gpu.size(), points.size());
        size_t cutFaces = 0, body = 0, holes = 0;
        for (size_t k = 0; k < points.size(); ++k) {
            const Sdf cpu = boxVantrel({points[k][0], points[k][1], points[k][2]}, size);
            EXPECT_NEAR(gpu[k][0], cpu.d, 2e-6f * size) << "size " << size << " point " << k;
            if (cpu.margin > 1e-5f * size) {
                EXPECT_EQ(gpu[k][1], cpu.material) << "size " << size << " point " << k;
            }
            cutFaces += cpu.material == 2;
            body += cpu.material == 1 && cpu.d < 0;
            holes += cpu.d > 0 && dbox3({points[k][0], points[k][1], points[k][2]},
                                        {0.2f * size, 0.2f * size, 0.2f * size}) < 0;
        }
        // The lattice sees all three: solid body, the cut faces, and hollows
        // inside the cube's outline.
        EXPECT_GT(body, 500u);
        EXPECT_GT(cutFaces, 500u);
        EXPECT_GT(holes, 500u);
    }
}

// The world around each logo and near the room's walls: the three logos at
// their places and sizes, as shells 0.002 thick, inside the room.
TEST(LogoVantrel, WorldNestsThreeHollowLogosInARoom)
{
    struct Region {
        Vec3 centre;
        float reach;
    };
    const Region regions[] = {
        {{0, -0.1f, 0}, 0.12f}, // the small logo
        {{0, 0, 0}, 1.2f},      // the middle one
        {{2, 0, 0}, 12},        // the large one
        {{0, 0, 0}, 99.95f},    // the room
    };
    for (const Region& r : regions) {
        const std::vector<Vec4> points = lattice(r.centre, r.reach, 15);
        const std::vector<Vec4> gpu = evaluateGlsl(vantrelProbe(0, "scene(v.xyz, result.xy);"), points);
        ASSERT_EQ(gpu.size(), points.size());
        size_t logo = 0;
        for (size_t k = 0; k < points.size(); ++k) {
            const Vec3 x = {points[k][0], points[k][1], points[k][2]};
            const Sdf cpu = world(x);
            const float scale = std::max({std::abs(x[0]), std::abs(x[1]), std::abs(x[2]), 1.0f});
            EXPECT_NEAR(gpu[k][0], cpu.d, 2e-6f * scale) << "reach " << r.reach << " point " << k;
            if (cpu.margin > 1e-4f * scale) {
                EXPECT_EQ(gpu[k][1], cpu.material) << "reach " << r.reach << " point " << k;
            }
            logo += cpu.material == 1;
            EXPECT_GE(gpu[k][0], -0.001f - 1e-6f * scale) << "the logos are hollow, the room's inside open";
        }
        EXPECT_GT(logo, 0u) << "reach " << r.reach;
    }
}

// --------------------------------------------------------------------------
// Camera

// Until 6 s the camera backs away along +z (piecewise linear, -0.005 -> 1 ->
// 10 -> 100 at 0, 2, 4, 6 s) looking along -z with a vertical field of view of
// 2 atan(0.5); from 6 to 7.5 s it swings about the origin, facing it, and from
// 10 to 11 s its view turns.
TEST(LogoVantrel, CameraFollowsItsPath)
{
    struct Case {
        float time;
        Vec3 origin;
        Vec3 centreView; // zero: towards the origin
    };
    const Case cases[] = {
        {0, {0, 0, -0.005f}, {0, 0, -1}},   {1, {0, 0, 0.4975f}, {0, 0, -1}},
        {2, {0, 0, 1}, {0, 0, -1}},         {3, {0, 0, 5.5f}, {0, 0, -1}},
        {4, {0, 0, 10}, {0, 0, -1}},        {5, {0, 0, 55}, {0, 0, -1}},
        {6, {0, 0, 100}, {0, 0, -1}},       {7.5f, {65.74f, 35.78f, -66.32f}, {0, 0, 0}},
        {9, {65.74f, 35.78f, -66.32f}, {0, 0, 0}}, {11, {65.74f, 35.78f, -66.32f}, {-0.0615f, 0.8850f, 0.4616f}},
        {11.9f, {65.74f, 35.78f, -66.32f}, {-0.0615f, 0.8850f, 0.4616f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("time " + std::to_string(c.time));
        const std::vector<Vec4> r = evaluateGlsl(
            vantrelProbe(c.time, "vec3 o, dir; camera(v.xy, o, dir); result = vec4(v.z == 0. ? o : dir, 0.);"),
            {{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0.5f, 1, 0}});
        ASSERT_EQ(r.size(), 3u);
        const float length = std::hypot(c.origin[0], c.origin[1], c.origin[2]);
        const float distance = std::hypot(r[0][0], r[0][1], r[0][2]);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(r[0][k], c.origin[k], c.time >= 7.5f ? 0.01f : 1e-5f * std::max(length, 1.0f));
            const float view = c.centreView == Vec3{0, 0, 0} ? -r[0][k] / distance : c.centreView[k];
            EXPECT_NEAR(r[1][k], view, c.time >= 11 ? 2e-4f : 1e-5f);
        }
        if (c.time < 6) {
            // The top edge of the picture: 0.5 up for 1 ahead.
            const float n = std::sqrt(1.25f);
            EXPECT_NEAR(r[2][0], 0, 1e-6f);
            EXPECT_NEAR(r[2][1], 0.5f / n, 1e-6f);
            EXPECT_NEAR(r[2][2], -1 / n, 1e-6f);
        }
    }
}

// --------------------------------------------------------------------------
// Colour

// A ray that runs out of its 650 steps is white: one grazing along a wall of
// the room 0.1 away steps by 0.1 and gets only 65 along. A ray that meets the
// wall is shaded.
TEST(LogoVantrel, RaysThatRunOutOfStepsAreWhite)
{
    const std::vector<Vec4> r = evaluateGlsl(
        vantrelProbe(5, "vec3 col; trace(vec3(0., 0., 99.9), v.xyz, col); result.xyz = col;"),
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0.6f, 0, 0.8f, 0}});
    ASSERT_EQ(r.size(), 3u);
    for (size_t k = 0; k < 2; ++k)
        EXPECT_EQ((Vec3{r[k][0], r[k][1], r[k][2]}), (Vec3{1, 1, 1})) << "grazing ray " << k;
    EXPECT_LT(r[2][0], 0.9f) << "the wall ahead is shaded";
    EXPECT_EQ(r[2][0], r[2][1]) << "the room is grey";
}

// The picture is the traced colour after the fades, in their order: black at
// 0 s, from the flat logo green over the first second, up from black over
// five, to white from 11 to 12 s.
TEST(LogoVantrel, FadesOverTheTracedColour)
{
    const Vec3 green = {0.36f, 0.68f, 0.27f};
    std::vector<Vec4> pixels;
    for (float x : {8.5f, 32.5f, 55.5f})
        for (float y : {5.5f, 18.5f, 30.5f})
            pixels.push_back({x, y, 0, 0});
    for (float time : {0.0f, 0.01f, 0.5f, 3.0f, 11.5f, 11.999f}) {
        SCOPED_TRACE("time " + std::to_string(time));
        const std::vector<Vec4> traced = evaluateGlsl(
            vantrelProbe(time, "vec3 o, dir, col; camera(v.xy / 36. - .5 * vec2(64. / 36., 1.), o, dir);\n"
                               "trace(o, dir, col); result.xyz = col;"),
            pixels);
        const std::vector<Vec4> image = evaluateGlsl(vantrelProbe(time, "mainImage(result, v.xy);"), pixels);
        ASSERT_EQ(traced.size(), pixels.size());
        ASSERT_EQ(image.size(), pixels.size());
        for (size_t k = 0; k < pixels.size(); ++k)
            for (size_t ch = 0; ch < 3; ++ch) {
                float col = traced[k][ch];
                EXPECT_GE(col, 0.0f);
                col = mixf(col, 1, smoothstep01(time - 11));
                col = mixf(green[ch], col, std::clamp(time, 0.0f, 1.0f));
                col = mixf(col, 1, std::clamp(time - 11, 0.0f, 1.0f));
                col = col * smoothstep01(time / 5);
                EXPECT_NEAR(image[k][ch], std::clamp(col, 0.0f, 1.0f), 1e-6f) << "pixel " << k << " channel " << ch;
                if (time == 0) {
                    EXPECT_EQ(image[k][ch], 0.0f);
                }
                if (time == 11.999f) {
                    EXPECT_GT(image[k][ch], 0.999f);
                }
                EXPECT_EQ(image[k][3], 1.0f);
            }
    }
}

} // namespace
