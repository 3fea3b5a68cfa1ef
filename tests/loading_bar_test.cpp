// The loading bar's row (38) against values worked out on the CPU: where the
// fill ends for a progress, the outline and hairlines of the frame, the
// brightness ramp of the fill, alpha, and the floor's materials. mainImage is
// called at chosen fragment positions, for any screen size, from a probe
// linked with the bar program's library rows.

#define GL_GLEXT_PROTOTYPES
#include "gpu/shader_tables.h"
#include "platform/gl.h"
#include "show/loading_sequence.h"
#include "tests/scene_row_probe.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/glsl_eval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int loadingBarRow = 38;

// mainImage of row 38 at each fragment position (x, y) of the inputs, for a
// screen of `width` x `height` and the given progress.
std::vector<Vec4> barPixels(float width, float height, float progress, const std::vector<Vec4>& fragments)
{
    GlslProbe probe;
    probe.declarations = "uniform vec2 iResolution;\nuniform float iProgress;\n"
                         "void mainImage(out vec4 fragColor, in vec2 fragCoord);\n";
    probe.body = "mainImage(result, v.xy);";
    probe.sources = {sceneRowWithoutMain(loadingBarRow)};
    probe.rows = {30, 27, 35, 21, 6, 37, 0, 16};
    probe.uniforms["iResolution"] = {width, height};
    probe.uniforms["iProgress"] = {progress};
    return evaluateGlsl(probe, fragments);
}

// The fragment whose uv (height-normalised, origin at the centre) is (u, v).
Vec4 fragmentAt(float u, float v, float width, float height)
{
    return {u * height + 0.5f * width, v * height + 0.5f * height, 0, 0};
}

bool isGrey(const Vec4& p, float value, float tolerance = 1e-6f)
{
    return std::abs(p[0] - value) <= tolerance && std::abs(p[1] - value) <= tolerance &&
           std::abs(p[2] - value) <= tolerance;
}

// Along the axis of a 640 x 360 screen: the fill is the plain grey 0.7 from
// x = -0.44 to its end at 0.8 progress - 0.4 plus its radius 0.04; beyond
// that the picture is exactly what it is without the fill. Progress 0 leaves
// a filled circle at the bar's left end.
TEST(LoadingBarRow, TheFillEndsWhereTheProgressSays)
{
    const float width = 640, height = 360, w = 1.5f / height; // w: half the anti-aliased edge
    std::vector<Vec4> axis;
    for (int column = 0; column < 640; ++column)
        axis.push_back({float(column) + 0.5f, 180.0f, 0, 0});
    auto uvX = [&](int column) { return (float(column) + 0.5f - 0.5f * width) / height; };

    const std::vector<Vec4> empty = barPixels(width, height, 0.0f, axis);
    ASSERT_EQ(empty.size(), axis.size());
    for (float progress : {0.0f, 0.75f, 1.0f}) {
        const std::vector<Vec4> pixels = progress == 0.0f ? empty : barPixels(width, height, progress, axis);
        ASSERT_EQ(pixels.size(), axis.size());
        const float end = 0.8f * progress - 0.4f;
        int filled = 0;
        for (int column = 0; column < 640; ++column) {
            const float x = uvX(column);
            const Vec4& p = pixels[size_t(column)];
            if (x >= -0.44f + w + 1e-4f && x <= end + 0.04f - w - 1e-4f) {
                EXPECT_TRUE(isGrey(p, 0.7f)) << "progress " << progress << " column " << column << ": " << p[0]
                                             << " " << p[1] << " " << p[2];
                ++filled;
            }
            if (x >= end + 0.04f + w + 1e-4f || x <= -0.44f - w - 1e-4f) {
                EXPECT_EQ(p, empty[size_t(column)]) << "progress " << progress << " column " << column;
            }
            EXPECT_EQ(p[3], 1.0f);
        }
        // The filled columns: (end + 0.04 - w) - (-0.44 + w) screen heights.
        EXPECT_NEAR(filled, (end + 0.48f - 2 * w) * height, 2.0f) << "progress " << progress;
    }
    // The circle at progress 0 is 0.08 - 2w across, not a point.
    EXPECT_TRUE(isGrey(empty[size_t(0.5f * width - 0.4f * height)], 0.7f));
}

// The fill's brightness follows uv.y: 0.7 + 0.3 uv.y / 0.05, grey, wherever
// it covers fully (up to 0.04 - w from the axis).
TEST(LoadingBarRow, TheFillIsBrighterTowardsTheTop)
{
    const float width = 640, height = 360;
    const float ys[] = {-0.035f, -0.02f, -0.005f, 0.0f, 0.01f, 0.025f, 0.035f};
    std::vector<Vec4> fragments;
    for (float y : ys)
        fragments.push_back(fragmentAt(-0.1f, y, width, height));
    const std::vector<Vec4> pixels = barPixels(width, height, 0.75f, fragments);
    ASSERT_EQ(pixels.size(), fragments.size());
    for (size_t i = 0; i < fragments.size(); ++i) {
        const float v = (fragments[i][1] - 0.5f * height) / height;
        EXPECT_TRUE(isGrey(pixels[i], 0.7f + 0.3f * v / 0.05f, 2e-6f))
            << "uv.y " << ys[i] << ": " << pixels[i][0] << " " << pixels[i][1] << " " << pixels[i][2];
    }
    // The formula's ends at the edges of the fill, 0.04 from the axis.
    EXPECT_FLOAT_EQ(0.7f + 0.3f * -0.04f / 0.05f, 0.46f);
    EXPECT_FLOAT_EQ(0.7f + 0.3f * 0.04f / 0.05f, 0.94f);
}

// On a screen 1800 pixels high the edges are narrower than the hairlines:
// white on the capsule's edge (0.05 from the axis, half-width 0.005), grey 0.5
// on the hairlines 0.039 and 0.061 from it, above, below and at the right end.
TEST(LoadingBarRow, TheFrameHasItsOutlineAndHairlinesWhereTheDistancesSay)
{
    const float width = 3200, height = 1800;
    struct Case {
        float u, v;
        float grey; // expected grey value
    };
    const Case cases[] = {
        {0.1f, 0.05f, 1.0f},    {0.1f, -0.05f, 1.0f},   {0.1f, 0.0535f, 1.0f}, {0.1f, 0.0465f, 1.0f},
        {0.1f, 0.039f, 0.5f},   {0.1f, -0.039f, 0.5f},  {0.1f, 0.061f, 0.5f},  {0.1f, -0.061f, 0.5f},
        {-0.3f, 0.061f, 0.5f},  {0.45f, 0.0f, 1.0f},    {0.439f, 0.0f, 0.5f},  {0.461f, 0.0f, 0.5f},
        {-0.45f, 0.0f, 1.0f},   {-0.461f, 0.0f, 0.5f},
    };
    std::vector<Vec4> fragments;
    for (const Case& c : cases)
        fragments.push_back(fragmentAt(c.u, c.v, width, height));
    const std::vector<Vec4> pixels = barPixels(width, height, 0.0f, fragments);
    ASSERT_EQ(pixels.size(), fragments.size());
    for (size_t i = 0; i < fragments.size(); ++i)
        EXPECT_TRUE(isGrey(pixels[i], cases[i].grey, 1e-5f))
            << "(" << cases[i].u << ", " << cases[i].v << "): " << pixels[i][0] << " " << pixels[i][1] << " "
            << pixels[i][2];

    // Between the outline and the inner hairline: the darkened floor, neither
    // white nor the hairline's grey.
    const std::vector<Vec4> between = barPixels(width, height, 0.0f, {fragmentAt(0.1f, 0.0435f, width, height)});
    ASSERT_EQ(between.size(), 1u);
    EXPECT_FALSE(isGrey(between[0], 1.0f, 1e-3f) || isGrey(between[0], 0.5f, 1e-3f))
        << between[0][0] << " " << between[0][1] << " " << between[0][2];
}

// The floor below its surface is the floor (material 3) at the plane's
// distance; high above it the glassy layer (material 1) is nearer, about
// 0.011 below the floor's own distance.
TEST(LoadingBarRow, BelowTheSurfaceIsTheFloorAboveItTheGlassyLayer)
{
    GlslProbe probe;
    probe.declarations = "uniform vec2 iResolution;\nuniform float iProgress;\n"
                         "void main_scene(in vec3 x, out vec2 sdf);\n";
    probe.body = "vec2 s; main_scene(v.xyz, s); result.xy = s;";
    probe.sources = {sceneRowWithoutMain(loadingBarRow)};
    probe.rows = {30, 27, 35, 21, 6, 37, 0, 16};
    probe.uniforms["iResolution"] = {640.0f, 360.0f};
    std::vector<Vec4> points;
    for (float x : {-0.7f, -0.13f, 0.0f, 0.21f, 0.55f})
        for (float y : {-0.4f, 0.05f, 0.37f})
            for (float z : {-0.5f, 0.3f})
                points.push_back({x, y, z, 0});
    const std::vector<Vec4> s = evaluateGlsl(probe, points);
    ASSERT_EQ(s.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const float z = points[i][2];
        if (z < 0) {
            EXPECT_EQ(s[i][1], 3.0f);
            EXPECT_FLOAT_EQ(s[i][0], z + 0.01f);
        } else {
            // The walls reach no higher than z = 0, the blends dip by at most
            // 0.01 + 0.003: the floor's distance d is in [z - 0.013, z + 0.01].
            EXPECT_EQ(s[i][1], 1.0f);
            EXPECT_GE(s[i][0], z - 0.013f - 0.011f);
            EXPECT_LE(s[i][0], z + 0.01f - 0.011f);
        }
    }
}

// The bar as the loading phase draws it into the window (64 x 36): the same
// picture for the same progress, opaque, the fill grey left of the centre at
// progress 0.5 and warm glints of the cell net on the floor around the bar.
// (So few pixels high, the fill's edge band is wider than its radius: it is
// nearly grey but never reaches its full brightness.)
TEST(LoadingBarRow, TheLoadingPhaseDrawsTheSamePictureForTheSameProgress)
{
    ProgramEntry& bar = programTable[loadingBarProgram];
    linkProgram(bar);
    ASSERT_EQ(bar.status, 1) << (bar.log ? bar.log : "");

    auto draw = [] {
        renderLoadingBar();
        std::vector<unsigned char> rgba(size_t(testScreenWidth) * testScreenHeight * 4);
        glReadPixels(0, 0, testScreenWidth, testScreenHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glUseProgram(0);
        return rgba;
    };
    loadingProgress = 0.5f;
    const std::vector<unsigned char> first = draw();
    const std::vector<unsigned char> second = draw();
    EXPECT_EQ(first, second);
    loadingProgress = 0.0f;
    const std::vector<unsigned char> empty = draw();
    EXPECT_NE(first, empty);

    auto at = [&](int x, int y) { return &first[4 * (size_t(y) * testScreenWidth + size_t(x))]; };
    // On the axis, left of the centre: grey and bright; right of it the
    // darkened floor inside the frame.
    for (int x = 20; x <= 29; ++x) {
        EXPECT_NEAR(at(x, 18)[0], at(x, 18)[1], 4) << "column " << x;
        EXPECT_NEAR(at(x, 18)[1], at(x, 18)[2], 4) << "column " << x;
        EXPECT_GT(at(x, 18)[0], 150) << "column " << x;
        EXPECT_LT(at(x + 14, 18)[0], 150) << "column " << x + 14;
    }
    int warm = 0;
    for (int y = 0; y < testScreenHeight; ++y)
        for (int x = 0; x < testScreenWidth; ++x) {
            const unsigned char* p = at(x, y);
            EXPECT_EQ(p[3], 255);
            if (std::abs(y - 18) > 3 && p[0] > 60 && p[0] > 2 * p[2])
                ++warm;
        }
    EXPECT_GT(warm, 10) << "the red and yellow net shows through";
}

} // namespace
