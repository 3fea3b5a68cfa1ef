// The post-process pass (program 3) and the text overlay pass (program 2),
// each drawn as the show links it over a test image, against the same steps
// worked out on the CPU. Noise, beat pulse and text distances come from the
// rows themselves on the GPU (no CPU sine reproduces the bits that rand
// multiplies up); everything the passes do with them is recomputed here.

#define GL_GLEXT_PROTOTYPES
#include "gpu/font_texture.h"
#include "gpu/shader_tables.h"
#include "platform/gl.h"
#include "show/frame_pipeline.h"
#include "tests/support/glsl_eval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<Vec4> pixels; // bottom row first, as GL reads them back

    const Vec4& at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Image constantImage(int width, int height, float value)
{
    return {width, height, std::vector<Vec4>(size_t(width) * size_t(height), Vec4{value, value, value, 1})};
}

// Random colours that an 8-bit texture holds exactly.
Image randomImage(int width, int height, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    Image image{width, height, {}};
    for (int i = 0; i < width * height; ++i)
        image.pixels.push_back({float(byte(generator)) / 255.0f, float(byte(generator)) / 255.0f,
                                float(byte(generator)) / 255.0f, 1});
    return image;
}

// The overlay's and post-process's sm: coverage of distance d, 1.5 pixels
// either side of the border, for a frame `height` pixels high.
float sm(float d, float height)
{
    const float w = 1.5f / height;
    const float t = std::clamp((d - w) / (-w - w), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float mixf(float a, float b, float t)
{
    return a + (b - a) * t;
}

float smoothstepf(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Pixel centre -> the passes' uv: origin at the centre, y from -0.5 to 0.5.
std::array<float, 2> uvOf(int x, int y, int width, int height)
{
    const float h = float(height);
    return {(float(x) + 0.5f - 0.5f * float(width)) / h, (float(y) + 0.5f - 0.5f * float(height)) / h};
}

class ScreenPasses : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testing::internal::CaptureStdout();
        uploadFontTexture();
        testing::internal::GetCapturedStdout();
        for (int program : {postProcessProgram, textOverlayProgram}) {
            linkProgram(programTable[program]);
            const ProgramEntry& entry = programTable[program];
            for (int i = 0; i < entry.shaderCount; ++i) {
                const ShaderEntry& row = shaderTable[entry.shaderRows[i]];
                ASSERT_EQ(row.status, 1) << "row " << entry.shaderRows[i] << ":\n" << (row.log ? row.log : "");
            }
            ASSERT_EQ(entry.status, 1) << "program " << program << ":\n" << (entry.log ? entry.log : "");
        }
    }

    // Draws `program` over `input` (on unit 0, filtered as the show's
    // off-screen image is; `exact` keeps 32-bit floats instead of 8 bits) into
    // a float target of the same size, with the font on unit 1.
    static Image runPass(int program, const Image& input, float time, float fsaa, bool exact = false)
    {
        const int w = input.width, h = input.height;
        std::vector<float> packed;
        for (const Vec4& p : input.pixels)
            packed.insert(packed.end(), p.begin(), p.end());

        GLuint textures[2];
        glGenTextures(2, textures);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textures[1]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexImage2D(GL_TEXTURE_2D, 0, exact ? GL_RGBA32F : GL_RGBA8, w, h, 0, GL_RGBA, GL_FLOAT, packed.data());
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, fontTexture);
        glActiveTexture(GL_TEXTURE0);

        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glViewport(0, 0, w, h);

        const ProgramEntry& entry = programTable[program];
        glUseProgram(entry.handle);
        glUniform2f(uniformLocation(entry, "iResolution"), float(w), float(h));
        glUniform1f(uniformLocation(entry, "iTime"), time);
        glUniform1f(uniformLocation(entry, "iFSAA"), fsaa);
        glUniform1i(uniformLocation(entry, "iChannel0"), 0);
        glUniform1i(uniformLocation(entry, "iFont"), 1);
        glUniform1f(uniformLocation(entry, "iFontWidth"), 26.0f);
        drawQuad();

        Image output{w, h, std::vector<Vec4>(size_t(w) * size_t(h))};
        glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, output.pixels.data());
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(2, textures);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return output;
    }
};

// --------------------------------------------------------------------------
// Post-process

// The post-process row with its main renamed, so that a probe can call its
// own copies of rand and lfnoise.
std::string postProcessWithoutMain()
{
    std::string text = shaderTable[41].source;
    const size_t at = text.find("void main()");
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        text.replace(at, 11, "void postProcessMain()");
    return text;
}

// The pass's cell noise for each argument (x, y): lfnoise of the row's copy.
std::vector<float> cellNoise(const std::vector<Vec4>& arguments)
{
    GlslProbe probe;
    probe.declarations = "void lfnoise(in vec2 t, out float n);\n";
    probe.body = "lfnoise(v.xy, result.x);";
    probe.sources = {postProcessWithoutMain()};
    probe.rows = {34, 28};
    probe.uniforms["iResolution"] = {64, 36};
    std::vector<Vec4> r = evaluateGlsl(probe, arguments);
    std::vector<float> noise;
    for (const Vec4& v : r)
        noise.push_back(v[0]);
    return noise;
}

float beatPulse(float time)
{
    GlslProbe probe;
    probe.declarations = "void scale(in float time, out float s);\n";
    probe.body = "scale(v.x, result.x);";
    probe.rows = {34};
    std::vector<Vec4> r = evaluateGlsl(probe, {{time, 0, 0, 0}});
    return r.empty() ? -1.0f : r[0][0];
}

// The dark band, the cell grid, the scan lines and (from 35.8321 s) the pulse
// over an input image, against the same steps on the CPU; over a black image
// only the grid and the scan lines' tint remain. Pixels whose cell is not
// clear-cut (uv within a hair of a cell border) are left out.
TEST_F(ScreenPasses, PostProcessLaysBandGridScanLinesAndPulse)
{
    struct Case {
        bool black;
        float time;
        bool pulse; // the pulse term applies
    };
    const Case cases[] = {
        {true, 3.0f, false},
        {true, 35.829f, false},     // a pulse peak of the 304-per-minute segment: held back
        {false, 35.829f, false},
        {false, 36.067825f, true},  // the first pulse peak from 35.8321 s on
        {false, 70.0f, true},
    };
    const int w = 64, h = 36;
    const float cell = 0.025f;
    for (const Case& c : cases) {
        SCOPED_TRACE("time " + std::to_string(c.time) + (c.black ? " black" : " random"));
        const Image input = c.black ? constantImage(w, h, 0) : randomImage(w, h, 7);
        const Image output = runPass(postProcessProgram, input, c.time, 36);
        ASSERT_EQ(output.pixels.size(), input.pixels.size());

        std::vector<Vec4> arguments;
        std::vector<std::array<int, 2>> tested;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto uv = uvOf(x, y, w, h);
                bool clear = true;
                std::array<float, 2> corner;
                for (int k = 0; k < 2; ++k) {
                    const float cells = uv[size_t(k)] / cell;
                    clear = clear && std::abs(cells - std::round(cells)) > 1e-3f;
                    corner[size_t(k)] = uv[size_t(k)] - (uv[size_t(k)] - cell * std::floor(cells));
                }
                if (!clear)
                    continue;
                arguments.push_back({corner[0] - c.time, corner[1] - c.time, 0, 0});
                tested.push_back({x, y});
            }
        ASSERT_GE(tested.size(), size_t(w * h * 3 / 4));
        const std::vector<float> noise = cellNoise(arguments);
        ASSERT_EQ(noise.size(), tested.size());
        const float pulse = c.pulse ? beatPulse(c.time) : 0.0f;
        if (c.time == 35.829f || c.time == 36.067825f) {
            EXPECT_GT(beatPulse(c.time), 0.9f) << "the case sits on a pulse peak";
        }

        size_t brightened = 0;
        for (size_t k = 0; k < tested.size(); ++k) {
            const auto [x, y] = tested[k];
            const auto uv = uvOf(x, y, w, h);
            const Vec4& in = input.at(x, y);
            const Vec4& out = output.at(x, y);
            const float band = sm(std::abs(uv[1] - 0.45f) - 0.04f, float(h));
            float qx = std::abs(uv[0] - cell * std::floor(uv[0] / cell) - 0.0125f);
            float qy = std::abs(uv[1] - cell * std::floor(uv[1] / cell) - 0.0125f);
            const float target = 1.0f - sm(std::min(qx, qy), float(h));
            const float scan = std::sin(1050.0f * uv[1] + 5.0f * c.time);
            const float tint[3] = {0.0f, 0.05f, 0.1f};
            for (size_t ch = 0; ch < 3; ++ch) {
                float col = mixf(in[ch], 0.3f * in[ch], band);
                col = mixf(col, target, 0.1f * noise[k]);
                col += tint[ch] * scan;
                const float before = std::clamp(col, 0.0f, 1.0f);
                col += 0.3f * col * pulse;
                const float expected = std::clamp(col, 0.0f, 1.0f);
                EXPECT_NEAR(out[ch], expected, 2e-4f) << "pixel " << x << ", " << y << " channel " << ch;
                if (expected > before + 0.01f)
                    ++brightened;
                if (c.black && ch == 0) { // red gets no scan-line tint: the grid alone
                    EXPECT_NEAR(out[0], std::clamp(0.1f * noise[k] * target, 0.0f, 1.0f), 2e-4f);
                }
            }
            EXPECT_EQ(out[3], 1.0f);
        }
        if (pulse > 0.5f) {
            EXPECT_GT(brightened, tested.size()) << "the pulse brightens the picture";
        }
        for (const Vec4& p : output.pixels)
            for (float v : p)
                EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    }
}

// --------------------------------------------------------------------------
// Text overlay: the filter

// With one tap (FSAA 1, and a factor of 0, which filters as 1) the overlay
// copies its input exactly wherever it draws nothing: below the top bar,
// outside the frame's band, after the caption's time.
TEST_F(ScreenPasses, OverlayWithOneTapCopiesItsInput)
{
    const int w = 64, h = 36;
    const Image input = randomImage(w, h, 11);
    for (float fsaa : {1.0f, 0.0f}) {
        const Image output = runPass(textOverlayProgram, input, 30.0f, fsaa, true);
        size_t compared = 0;
        for (int y = 3; y < h - 3; ++y)
            for (int x = 3; x < w - 3; ++x) {
                if (uvOf(x, y, w, h)[1] > 0.38f)
                    continue;
                for (size_t ch = 0; ch < 3; ++ch)
                    EXPECT_EQ(output.at(x, y)[ch], input.at(x, y)[ch]) << "FSAA " << fsaa << " at " << x << ", " << y;
                EXPECT_EQ(output.at(x, y)[3], 1.0f);
                ++compared;
            }
        EXPECT_GE(compared, 1000u);
    }
}

// The input as the show's linear filter reads it at pixel position (px, py),
// with wrap-around.
float bilinear(const Image& image, float px, float py, size_t ch)
{
    const float fx = px - 0.5f, fy = py - 0.5f;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const float tx = fx - float(x0), ty = fy - float(y0);
    auto texel = [&](int x, int y) {
        x = (x % image.width + image.width) % image.width;
        y = (y % image.height + image.height) % image.height;
        return image.at(x, y)[ch];
    };
    return mixf(mixf(texel(x0, y0), texel(x0 + 1, y0), tx), mixf(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), tx), ty);
}

// The n x n taps lie evenly over +-1.5 pixels: for n = 2 at +-1.5, for n = 3 at
// -1.5, 0 and 1.5, for n = 6 every 0.6 pixels; the colour is their mean.
TEST_F(ScreenPasses, OverlayFilterAveragesItsTaps)
{
    struct Case {
        float fsaa;
        std::vector<float> offsets;
    };
    const Case cases[] = {
        {4, {-1.5f, 1.5f}},
        {9, {-1.5f, 0.0f, 1.5f}},
        {36, {-1.5f, -0.9f, -0.3f, 0.3f, 0.9f, 1.5f}},
    };
    const int w = 64, h = 36;
    Image input = randomImage(w, h, 5);
    for (const Case& c : cases) {
        const Image output = runPass(textOverlayProgram, input, 30.0f, c.fsaa, true);
        const float n2 = float(c.offsets.size() * c.offsets.size());
        for (int y = 3; y < h - 6; ++y)
            for (int x = 3; x < w - 3; ++x)
                for (size_t ch = 0; ch < 3; ++ch) {
                    float sum = 0;
                    for (float ox : c.offsets)
                        for (float oy : c.offsets)
                            sum += bilinear(input, float(x) + 0.5f + ox, float(y) + 0.5f + oy, ch);
                    EXPECT_NEAR(output.at(x, y)[ch], sum / n2, 2e-4f) << "FSAA " << c.fsaa << " at " << x << ", " << y;
                }
    }
}

// --------------------------------------------------------------------------
// Text overlay: the text

const std::vector<int> textRows = {33, 31, 12, 23, 11, 14, 24, 4, 16, 36, 35};

// A probe over the text rows; v.xy is a pixel position of a w x h frame and
// the body finds `uv` and `a` as the overlay does.
std::vector<Vec4> textProbe(const std::string& body, int w, int h, const std::vector<Vec4>& pixels)
{
    GlslProbe probe;
    probe.declarations = "uniform vec2 frameSize;\n"
                         "void dglyph(in vec2 x, in float ordinal, in float size, out float dst);\n"
                         "void dstring(in vec2 x, in float ordinal, in float size, out float dst);\n";
    probe.body = "float a = frameSize.x / frameSize.y;\nvec2 uv = v.xy / frameSize.y - .5 * vec2(a, 1.);\n" + body;
    probe.rows = textRows;
    probe.uniforms["frameSize"] = {float(w), float(h)};
    probe.uniforms["iFontWidth"] = {26.0f};
    probe.intUniforms["iFont"] = 1;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    glActiveTexture(GL_TEXTURE0);
    return evaluateGlsl(probe, pixels);
}

std::vector<Vec4> pixelCentres(int w, int h)
{
    std::vector<Vec4> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.push_back({float(x) + 0.5f, float(y) + 0.5f, 0, 0});
    return pixels;
}

// The caption (string 9 over the group tag) grows in from 8 s, is whole from
// 9 to 10 s and gone from 11 s: panel, letters and contour follow the blended
// distance. Elsewhere below the top bar the picture is untouched.
TEST_F(ScreenPasses, CaptionShowsBetweenEightAndElevenSeconds)
{
    const int w = 640, h = 360;
    const float grey = 0.25f;
    const Image input = constantImage(w, h, grey);
    const std::vector<Vec4> dist = textProbe(
        "float d = 1., dl;\n"
        "for(int k = 0; k < 2; ++k) {\n"
        "    dstring(uv - vec2(-.55, k == 0 ? -.175 : -.225), k == 0 ? 9. : 2., .03, dl);\n"
        "    d = min(d, dl);\n"
        "}\n"
        "result.x = d;",
        w, h, pixelCentres(w, h));
    ASSERT_EQ(dist.size(), input.pixels.size());

    for (float time : {0.0f, 7.99f, 8.5f, 9.5f, 10.7f, 11.0f, 15.0f}) {
        SCOPED_TRACE("time " + std::to_string(time));
        const Image output = runPass(textOverlayProgram, input, time, 1, true);
        const float sc = smoothstepf(8, 9, time) * (1 - smoothstepf(10, 11, time));
        size_t black = 0, white = 0, mismatches = 0;
        for (int y = 3; y < h - 3; ++y)
            for (int x = 3; x < w - 3; ++x) {
                if (uvOf(x, y, w, h)[1] > 0.38f)
                    continue;
                const float d = mixf(1, dist[size_t(y * w + x)][0], sc);
                float col = grey;
                col = mixf(col, 0, sm(d - 0.11f, float(h)));
                col = mixf(col, 1, sm(d, float(h)));
                col = mixf(col, 1, sm(std::abs(d - 0.109f) - 0.002f, float(h)));
                if (sc == 0)
                    col = grey; // exactly the input
                const Vec4& out = output.at(x, y);
                if (std::abs(out[0] - col) > 1e-4f && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << out[0] << " instead of " << col;
                black += out[0] == 0.0f;
                white += out[0] > 0.9f;
            }
        EXPECT_EQ(mismatches, 0u);
        if (time == 9.5f) {
            EXPECT_GT(black, 20000u) << "the black panel";
            EXPECT_GT(white, 1000u) << "the letters and the contour";
        }
    }
}

// Fragments at uv.y <= 0.38 never show the top bar, whatever the aspect
// ratio; above it the bar is drawn.
TEST_F(ScreenPasses, TopBarStaysAboveItsBand)
{
    struct Size {
        int w, h;
    };
    for (Size s : {Size{640, 360}, Size{360, 360}, Size{1000, 300}}) {
        const Image input = constantImage(s.w, s.h, 0.5f);
        const Image output = runPass(textOverlayProgram, input, 83.9f, 1, true);
        size_t inked = 0;
        for (int y = 3; y < s.h - 3; ++y)
            for (int x = 3; x < s.w - 3; ++x) {
                const float r = output.at(x, y)[0];
                if (uvOf(x, y, s.w, s.h)[1] <= 0.38f)
                    ASSERT_EQ(r, 0.5f) << s.w << " x " << s.h << " at " << x << ", " << y;
                else
                    inked += r != 0.5f;
            }
        EXPECT_GT(inked, size_t(s.w)) << s.w << " x " << s.h;
    }
}

// The group tag's outline is light green (0.40, 1.00, 0.39): over black, the
// band around its letters takes that hue.
TEST_F(ScreenPasses, GroupTagHasAGreenOutline)
{
    const int w = 640, h = 360;
    const Image output = runPass(textOverlayProgram, constantImage(w, h, 0), 50.0f, 1, true);
    size_t outline = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Vec4& p = output.at(x, y);
            if (p[1] > 0.6f && std::abs(p[0] - 0.40f * p[1]) < 0.01f && std::abs(p[2] - 0.39f * p[1]) < 0.01f) {
                ++outline;
                const auto uv = uvOf(x, y, w, h);
                EXPECT_NEAR(uv[1], 0.45f, 0.03f);
                EXPECT_NEAR(uv[0], -0.3825f * float(w) / float(h) + 0.08f, 0.15f);
            }
        }
    EXPECT_GT(outline, 100u);
}

// At 83.9 s the clock reads 01:23 and the counter 900 (hollow, right-aligned
// in five slots, the two leading ones blank). The picture around them is the
// coverage of the expected glyphs, each drawn by dglyph at 0.7 of the size in
// its slot (pitch twice the size): the clock's solid, then the counter's as a
// ring just outside the glyphs. The anchors scale with the aspect ratio.
TEST_F(ScreenPasses, ClockAndCounterReadTheShowTime)
{
    const float size = 0.01f;
    const int clockCodes[5] = {'0', '1', ':', '2', '3'};
    const int counterCodes[5] = {0, 0, '9', '0', '0'};
    for (int w : {640, 480}) {
        SCOPED_TRACE("width " + std::to_string(w));
        const int h = 360;
        const float a = float(w) / float(h);
        const float x0 = 0.45f * 0.975f * a, clockY = 0.45f * 1.03f, counterY = 0.45f * 0.98f;
        auto slotX = [&](int n) { return x0 + (2.0f * float(n) - 0.7f) * size; };

        // The slot distances of the expected text: x the clock's, y the counter's.
        // One dglyph call in a loop (inlined copies take long to compile).
        std::string slots;
        for (int n = 0; n < 5; ++n)
            slots += "vec3(" + std::to_string(slotX(n)) + ", " + std::to_string(clockY) + ", " +
                     std::to_string(clockCodes[n]) + ".), ";
        for (int n = 0; n < 5; ++n)
            slots += "vec3(" + std::to_string(slotX(n)) + ", " + std::to_string(counterY) + ", " +
                     std::to_string(counterCodes[n]) + ".)" + (n < 4 ? ", " : "");
        const std::string body = "const vec3 slots[10] = vec3[10](" + slots + ");\n"
                                 "float dc = 1., dm = 1., d;\n"
                                 "for(int n = 0; n < 10; ++n) {\n"
                                 "    if(slots[n].z == 0.) continue;\n"
                                 "    dglyph(uv - slots[n].xy, slots[n].z, .007, d);\n"
                                 "    if(n < 5) dc = min(dc, d); else dm = min(dm, d);\n"
                                 "}\n"
                                 "result.xy = vec2(dc, dm);";

        std::vector<Vec4> pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto uv = uvOf(x, y, w, h);
                // (short of the frame's band, which the clock reaches on narrower screens)
                if (uv[0] > slotX(0) - 0.02f && uv[0] < slotX(4) + 0.02f && uv[1] > counterY - 0.02f &&
                    uv[1] < clockY + 0.02f && x < w - 4)
                    pixels.push_back({float(x) + 0.5f, float(y) + 0.5f, 0, 0});
            }
        const std::vector<Vec4> dist = textProbe(body, w, h, pixels);
        ASSERT_EQ(dist.size(), pixels.size());

        const Image output = runPass(textOverlayProgram, constantImage(w, h, 0), 83.9f, 1, true);
        float clockInk[5] = {}, counterInk[5] = {};
        size_t mismatches = 0;
        for (size_t k = 0; k < pixels.size(); ++k) {
            const int x = int(pixels[k][0]), y = int(pixels[k][1]);
            float expected = sm(dist[k][0], float(h));
            expected = mixf(expected, 1, sm(std::abs(dist[k][1] - 0.001f) - 0.0005f, float(h)));
            const float out = output.at(x, y)[0];
            if (std::abs(out - expected) > 1e-4f && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << out << " instead of " << expected;
            const auto uv = uvOf(x, y, w, h);
            for (int n = 0; n < 5; ++n)
                if (std::abs(uv[0] - slotX(n)) < 0.004f) {
                    if (std::abs(uv[1] - clockY) < 0.007f)
                        clockInk[n] = std::max(clockInk[n], out);
                    if (std::abs(uv[1] - counterY) < 0.008f)
                        counterInk[n] = std::max(counterInk[n], out);
                }
        }
        EXPECT_EQ(mismatches, 0u);
        for (int n = 0; n < 5; ++n) {
            EXPECT_GT(clockInk[n], 0.4f) << "clock slot " << n;
            if (counterCodes[n] != 0) {
                EXPECT_GT(counterInk[n], 0.4f) << "counter slot " << n;
            } else {
                EXPECT_LT(counterInk[n], 0.01f) << "counter slot " << n;
            }
        }
    }
}

} // namespace
