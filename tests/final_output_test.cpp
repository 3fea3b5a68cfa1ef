// The final output pass (program 4) as the show links it: a straight copy of
// the off-screen image with the black frame, and the debug window with its
// fader bars and values only while the debug view is on; and the bar widget's
// fill.

#define GL_GLEXT_PROTOTYPES
#include "gpu/font_texture.h"
#include "gpu/shader_tables.h"
#include "platform/gl.h"
#include "show/frame_pipeline.h"
#include "tests/support/glsl_eval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Rgb = std::array<float, 3>;

// Coverage of a distance, 1.5 pixels either side of the border.
float sm(float d, float height)
{
    // The border band is 1.5 / height wide on each side in uv units; with height 36 that is about
    // 0.0417, so the smoothing spans about 0.083 of uv, roughly three pixels.
    const float w = 1.5f / height;
    // t grows from 0 at d = w to 1 at d = -w, so negative distances count as covered: d = 0 gives
    // t = 0.5 and a coverage of 0.5, any d >= w gives 0 and any d <= -w gives 1.
    const float t = std::clamp((d - w) / (-w - w), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

class FinalOutput : public testing::Test {
protected:
    // Runs once for all tests in the suite. The font is uploaded only if no earlier suite left a
    // texture, and whatever the upload prints is captured and dropped. The final output program is
    // then linked so that every test draws with the same handle.
    static void SetUpTestSuite()
    {
        if (fontTexture == 0) {
            testing::internal::CaptureStdout();
            uploadFontTexture();
            testing::internal::GetCapturedStdout();
        }
        linkProgram(programTable[finalOutputProgram]);
    }

    void SetUp() override
    {
        // A failed link stops every test here with the link log, before any draw uses the program.
        ASSERT_EQ(programTable[finalOutputProgram].status, 1) << programTable[finalOutputProgram].log;
    }

    struct Picture {
        int width, height;
        std::vector<float> rgba; // bottom row first
        Rgb at(int x, int y) const
        {
            // There are four floats per pixel and rows start at the bottom. For example, (x, y) =
            // (2, 1) in a 64-wide picture starts at float (64 + 2) * 4 = 264.
            const size_t i = size_t(y * width + x) * 4;
            return {rgba[i], rgba[i + 1], rgba[i + 2]};
        }
        float alpha(int x, int y) const { return rgba[size_t(y * width + x) * 4 + 3]; }
    };

    // Runs the pass over `input` (RGBA8, bottom row first) into a float target.
    static Picture render(int width, int height, const std::vector<unsigned char>& input, int showDebugInfo,
                          const std::vector<std::pair<int, float>>& faders = {})
    {
        GLuint textures[2], framebuffer = 0;
        glGenTextures(2, textures);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textures[1]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // The target is 32-bit float, so glReadPixels returns the pass's colours without 8-bit
        // rounding, which the 1e-4 and 2e-3 tolerances rely on.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        // The off-screen image, sampled as the show samples it.
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, input.data());
        // The font goes on unit 1 to match iFont = 1, and unit 0 is made active again so that the
        // cleanup binding below acts on unit 0.
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, fontTexture);
        glActiveTexture(GL_TEXTURE0);

        const GLuint program = programTable[finalOutputProgram].handle;
        glUseProgram(program);
        glUniform2f(glGetUniformLocation(program, "iResolution"), float(width), float(height));
        glUniform1f(glGetUniformLocation(program, "iFontWidth"), 26.0f);
        glUniform1f(glGetUniformLocation(program, "iTime"), 42.0f);
        glUniform1i(glGetUniformLocation(program, "iChannel0"), 0);
        glUniform1i(glGetUniformLocation(program, "iFont"), 1);
        glUniform1i(glGetUniformLocation(program, "iShowDebugInfo"), showDebugInfo);
        // Uniform values stay in a program between draws, so all eight faders are zeroed first;
        // otherwise the faders of an earlier render would carry into this one. Only then do the
        // requested pairs override them.
        for (int k = 0; k < 8; ++k)
            glUniform1f(glGetUniformLocation(program, ("iFader" + std::to_string(k)).c_str()), 0.0f);
        for (auto [k, value] : faders)
            glUniform1f(glGetUniformLocation(program, ("iFader" + std::to_string(k)).c_str()), value);
        glViewport(0, 0, width, height);
        drawQuad();

        // The buffer is sized before reading, width * height * 4 floats, in the bottom-first order
        // that glReadPixels uses.
        Picture picture{width, height, std::vector<float>(size_t(width) * height * 4)};
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, picture.rgba.data());
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(2, textures);
        return picture;
    }

    // uv of a pixel's centre: height-normalised, origin at the picture's centre.
    static std::array<float, 2> uvOf(int x, int y, int width, int height)
    {
        // For example, at 64 by 36, a is about 1.778, and pixel (0, 18) maps to about (-0.875,
        // 0.014).
        const float a = float(width) / float(height);
        return {(float(x) + 0.5f) / float(height) - 0.5f * a, (float(y) + 0.5f) / float(height) - 0.5f};
    }

    // The input darkened by the black frame along the picture's edge.
    static Rgb framed(const Rgb& colour, int x, int y, int width, int height)
    {
        const auto uv = uvOf(x, y, width, height);
        const float a = float(width) / float(height);
        // This is the signed distance to the picture's outline, a box of half-size (0.5 a, 0.5) in
        // uv units. It is negative inside the box and combines the outside corner distance with
        // the inner axis distance.
        const float qx = std::fabs(uv[0]) - 0.5f * a, qy = std::fabs(uv[1]) - 0.5f;
        float dc = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f);
        // Taking the absolute value and subtracting 0.005 turns the outline into a thin band
        // around the edge that the frame covers.
        dc = std::fabs(dc) - 0.005f;
        // Worked case at 64 by 36, pixel x = 0 at mid-height: the box distance is about -0.0139,
        // the band distance about 0.0089, and sm gives about 0.342, so the colour keeps about
        // 0.658. Pixels deep inside keep 1.
        const float keep = 1 - sm(dc, float(height));
        return {colour[0] * keep, colour[1] * keep, colour[2] * keep};
    }
};

// A fixed-seed linear congruential generator, so every run and every iShowDebugInfo value gets the
// same bytes. Each byte is bits 16 to 23 of the state.
std::vector<unsigned char> noise(int width, int height)
{
    std::vector<unsigned char> bytes(size_t(width) * height * 4);
    unsigned state = 12345;
    for (unsigned char& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 16);
    }
    return bytes;
}

TEST_F(FinalOutput, WithoutTheDebugViewShowsTheInputWithItsFrameOnly)
{
    constexpr int width = 64, height = 36;
    const auto input = noise(width, height);
    // Only 1 opens the debug window; 0, 2 and -1 must all leave the plain framed copy.
    for (int showDebugInfo : {0, 2, -1}) {
        const Picture picture = render(width, height, input, showDebugInfo);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t i = size_t(y * width + x) * 4;
                const Rgb in = {input[i] / 255.0f, input[i + 1] / 255.0f, input[i + 2] / 255.0f};
                const Rgb want = framed(in, x, y, width, height);
                const Rgb got = picture.at(x, y);
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(got[size_t(c)], want[size_t(c)], 1e-4f)
                        << "pixel " << x << ", " << y << " with iShowDebugInfo " << showDebugInfo;
                // Alpha must be exactly 1 whatever the input's alpha bytes were.
                ASSERT_EQ(picture.alpha(x, y), 1.0f);
            }
    }
}

TEST_F(FinalOutput, DebugViewShowsTheWindowWithEmptyBarsAndZeroValues)
{
    constexpr int width = 320, height = 180;
    const std::vector<unsigned char> input(size_t(width) * height * 4, 128);
    const Picture off = render(width, height, input, 0);
    const Picture on = render(width, height, input, 1);
    const Picture filled = render(width, height, input, 1, {{0, 1.0f}, {3, 0.5f}});

    const float grey = 128 / 255.0f;
    // This inverts uvOf without the half-pixel offset. At 320 by 180, (0.3, -0.05) lands on pixel
    // (214, 81), give or take one from float rounding.
    auto pixelAt = [&](float u, float v) {
        const float a = float(width) / float(height);
        return std::array<int, 2>{int((u + 0.5f * a) * height), int((v + 0.5f) * height)};
    };
    // The window's background at a pixel: the colour beneath at the top edge,
    // mostly dark red over grey at the bottom.
    auto background = [&](int x, int y) {
        // At the window's top edge, v = 0.3, t is 0; at its bottom edge, v = -0.3, t is 1.
        const float t = std::clamp(0.5f - 0.5f * uvOf(x, y, width, height)[1] / 0.3f, 0.0f, 1.0f);
        const Rgb red = {0.2f * 0.46f, 0.2f * 0.07f, 0.2f * 0.1f};
        Rgb bg;
        for (size_t c = 0; c < 3; ++c) {
            // For channel 0, grey is about 0.502 and red about 0.092, so the top blends to about
            // 0.420 and the bottom to about 0.174.
            const float top = grey + (red[c] - grey) * 0.2f, bottom = grey + (red[c] - grey) * 0.8f;
            bg[c] = top + (bottom - top) * t;
        }
        return bg;
    };
    auto expectColour = [](const Rgb& got, const Rgb& want, const char* what) {
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], want[c], 2e-3f) << what << " channel " << c;
    };

    // Away from the window and its shadow nothing changes.
    int outside = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto uv = uvOf(x, y, width, height);
            // Pixels are skipped inside a box of half-size 0.72 by 0.3 grown by 14 pixels for the
            // shadow. At 320 by 180 that is roughly 287 by 136 pixels, leaving about 18,500 pixels
            // outside.
            if (std::fabs(uv[0]) < 0.72f + 14.0f / height && std::fabs(uv[1]) < 0.3f + 14.0f / height)
                continue;
            ++outside;
            for (size_t c = 0; c < 3; ++c)
                ASSERT_EQ(on.at(x, y)[c], off.at(x, y)[c]) << x << ", " << y;
        }
    // This guards against the skip box swallowing the whole picture, which would make the
    // exact-equality loop pass vacuously.
    EXPECT_GT(outside, 5000);

    // Inside, the background; the bars are empty while the faders are 0.
    auto [cx, cy] = pixelAt(0.3f, -0.05f);
    expectColour(on.at(cx, cy), background(cx, cy), "window background");
    // Bar k sits at v = 0.2 - 0.05 k; bar 0 with fader 0 at 1.0 must be white over its whole
    // length.
    auto [bx, by] = pixelAt(-0.52f, 0.2f);
    expectColour(on.at(bx, by), background(bx, by), "empty bar 0");
    expectColour(filled.at(bx, by), {1, 1, 1}, "full bar 0");
    // Bar 3 at v = 0.05 has fader 3 at 0.5, so it is white left of its centre and shows the
    // background right of it.
    auto [hx, hy] = pixelAt(-0.57f, 0.05f);
    auto [ex, ey] = pixelAt(-0.47f, 0.05f);
    expectColour(filled.at(hx, hy), {1, 1, 1}, "half-full bar 3, left half");
    expectColour(filled.at(ex, ey), background(ex, ey), "half-full bar 3, right half");

    // Each bar's value is written in white right of it.
    for (int k = 0; k < 8; ++k) {
        // The value text is searched in a box from u = -0.39 to room for 20 characters of 0.009,
        // and 0.009 above and below the bar's row.
        const auto [x0, y0] = pixelAt(-0.39f, 0.2f - 0.05f * float(k) - 0.009f);
        const auto [x1, y1] = pixelAt(-0.38f + 20 * 0.009f, 0.2f - 0.05f * float(k) + 0.009f);
        float brightest = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                brightest = std::max(brightest, on.at(x, y)[1]);
        // The glyphs' strokes are thinner than a pixel here: white ink shows as a lighter grey.
        EXPECT_GT(brightest, background(x0, y0)[1] + 0.3f) << "value of fader " << k;
    }
}

TEST_F(FinalOutput, ProgressBarFillsFromTheLeftEnd)
{
    // A bar of half-size (0.1, 0.015) over black; the fill spans x = -w to
    // (2 progress - 1) w with w = 0.1 - 0.015 / 20, and 0.8 of the bar's height.
    GlslProbe probe;
    probe.declarations = "uniform vec2 iResolution;\n"
                         "void addprogressbar(in vec2 uv, inout vec3 col, in vec2 dimensions, in float progress);\n";
    // The probe's input v carries the uv in xy and the progress in z; the red channel of the
    // result is compared with white.
    probe.body = "vec3 col = vec3(0.); addprogressbar(v.xy, col, vec2(.1, .015), v.z); result = vec4(col, 0.);";
    probe.rows = {1, 4};
    // The cases sit 0.001 from each edge, which is well clear of the 0.000375 smoothing band, so
    // each expected value is 0 or 1 within 1e-3.
    probe.uniforms["iResolution"] = {4000.0f, 4000.0f}; // an edge of 1.5 / 4000 = 0.000375 either side
    // 0.1 - 0.00075 = 0.09925, the half-length of the fill at full progress.
    const float w = 0.1f - 0.015f / 20;
    struct Case {
        float x, y, progress, white;
    };
    // With progress 0.5 the fill ends at x = 0 and spans y within ±0.012, so (0.05, 0.011) is
    // right of the fill and (-0.05, 0.013) is above it.
    const Case cases[] = {
        {-w + 0.001f, 0, 1, 1},          {w - 0.001f, 0, 1, 1},          {w + 0.001f, 0, 1, 0},
        {-w - 0.001f, 0, 1, 0},          {-0.001f, 0, 0.5f, 1},          {0.001f, 0, 0.5f, 0},
        {-w + 0.001f, 0, 0.5f, 1},       {0.05f, 0.011f, 0.5f, 0},  {-0.05f, 0.012f - 0.001f, 0.5f, 1},
        {-0.05f, 0.012f + 0.001f, 0.5f, 0}, {0.05f, 0.015f + 0.001f, 0.5f, 1}, {0.05f, -0.015f - 0.001f, 0, 1},
        {-0.05f, 0, 0, 0},
    };
    std::vector<Vec4> inputs;
    for (const Case& c : cases)
        inputs.push_back({c.x, c.y, c.progress, 0});
    auto results = evaluateGlsl(probe, inputs);
    ASSERT_EQ(results.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_NEAR(results[i][0], cases[i].white, 1e-3f)
            << "at (" << cases[i].x << ", " << cases[i].y << ") with progress " << cases[i].progress;
}

} // namespace
