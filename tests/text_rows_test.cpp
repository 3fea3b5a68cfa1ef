// The text rows on the GPU, reading the font texture as the show uploads it:
// word reads and half-float decoding, glyph distances against a CPU
// evaluation of the blob's strokes, and where strings, numbers and the clock
// put their characters.

#define GL_GLEXT_PROTOTYPES
#include "data/font_blob.h"
#include "gpu/font_texture.h"
#include "platform/gl.h"
#include "show/frame_pipeline.h"
#include "tests/support/glsl_eval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The text rows and the primitives they call.
const std::vector<int> textRows = {33, 31, 12, 23, 11, 14, 24, 4, 16, 36, 35};

// Declarations of the text rows' functions, so that a probe body and any extra declarations can
// call them. The functions themselves come from the rows textProbe attaches.
const char* const textPrototypes = R"(
void rshort(in float off, out float val);
void rfloat(in float off, out float val);
void dglyph(in vec2 x, in float ordinal, in float size, out float dst);
void dstring(in vec2 x, in float ordinal, in float size, out float dst);
void dfloat(in vec2 x, in float num, in float size, out float dst);
void dint(in vec2 x, in float num, in float size, in float ndigits, out float dst);
void dtime(in vec2 x, in float num, in float size, out float dst);
)";

// iFontWidth is 26, the font texture's width checked below, and iFont names texture unit 1, where
// bindFont keeps the font.
GlslProbe textProbe(const std::string& body, const std::string& declarations = "")
{
    GlslProbe probe;
    probe.declarations = textPrototypes + declarations;
    probe.body = body;
    probe.rows = textRows;
    probe.uniforms["iFontWidth"] = {26.0f};
    probe.intUniforms["iFont"] = 1;
    return probe;
}

int blobWord(int k)
{
    // Little-endian word k from bytes 2k and 2k + 1; bytes 0x34 then 0x12 give 0x1234.
    return fontBlob[2 * k] | fontBlob[2 * k + 1] << 8;
}

// binary16 in float: exact, since every half value is a float.
float halfValue(int w)
{
    // With exponent 0 the value is fraction × 2^-24. Otherwise it is (1024 + fraction) ×
    // 2^(exponent - 25), the same as (1 + fraction/1024) × 2^(exponent - 15). For example, 0x3C00
    // has exponent 15 and fraction 0, which gives 1024 × 2^-10 = 1.
    int sign = w >> 15, exponent = (w >> 10) & 31, fraction = w & 1023;
    float magnitude = exponent == 0 ? std::ldexp(float(fraction), -24) : std::ldexp(float(1024 + fraction), exponent - 25);
    return sign ? -magnitude : magnitude;
}

class TextRows : public testing::Test {
protected:
    // Runs once for the whole suite. It captures what the upload prints, for the first test to
    // check, and leaves the font bound on unit 1 for every test.
    static void SetUpTestSuite()
    {
        testing::internal::CaptureStdout();
        uploadFontTexture();
        uploadMessage = testing::internal::GetCapturedStdout();
        bindFont(fontTexture);
    }

    // Unit 0 is made active again afterwards, so a test's own glBindTexture, as in the next test,
    // changes unit 0 and leaves the font on unit 1 alone.
    static void bindFont(GLuint texture)
    {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, texture);
        glActiveTexture(GL_TEXTURE0);
    }

    static std::string uploadMessage;
};

std::string TextRows::uploadMessage;

TEST_F(TextRows, FontTextureFollowsTheHostContract)
{
    EXPECT_EQ(uploadMessage, "font texture width is: 26\n");
    ASSERT_NE(fontTexture, 0u);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    GLint value = 0;
    // Nearest filtering and repeat wrapping; the reads below compare texel bytes exactly.
    const std::pair<GLenum, GLint> parameters[] = {{GL_TEXTURE_MIN_FILTER, GL_NEAREST},
                                                   {GL_TEXTURE_MAG_FILTER, GL_NEAREST},
                                                   {GL_TEXTURE_WRAP_S, GL_REPEAT},
                                                   {GL_TEXTURE_WRAP_T, GL_REPEAT}};
    for (auto [name, expected] : parameters) {
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        EXPECT_EQ(value, expected) << std::hex << name;
    }
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 26);
    EXPECT_EQ(height, 26);
    // 26 × 26 RGBA texels come to 2704 bytes, the 1352 words the next test reads. Rows of 104
    // bytes need no padding at alignment 4.
    std::vector<unsigned char> texels(fontBlobSize);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_TRUE(std::equal(texels.begin(), texels.end(), fontBlob)) << "the texels are the blob's bytes in order";
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(TextRows, ReadsEveryWordOfTheBlob)
{
    std::vector<Vec4> inputs;
    // 1352 words, two per texel: one in red and green, one in blue and alpha.
    for (int k = 0; k < 1352; ++k)
        inputs.push_back({float(k), 0, 0, 0});
    auto results = evaluateGlsl(textProbe("float w, f; rshort(v.x, w); rfloat(v.x, f); result = vec4(w, f, 0., 0.);"),
                                inputs);
    ASSERT_EQ(results.size(), inputs.size());
    for (int k = 0; k < 1352; ++k) {
        // Each word must come back both as its integer and as its half-float value. ASSERT stops
        // at the first bad word instead of flooding the log.
        ASSERT_EQ(results[k][0], float(blobWord(k))) << "word " << k;
        ASSERT_EQ(results[k][1], halfValue(blobWord(k))) << "word " << k;
    }
    // Word 53 is the second word of texel 26, row 1 column 0: blue and alpha.
    EXPECT_EQ(results[53][0], float(fontBlob[4 * 26 + 2] | fontBlob[4 * 26 + 3] << 8));
    EXPECT_EQ(results[0][1], 1006.0f);
    EXPECT_EQ(results[1][1], 44.0f);
    EXPECT_EQ(results[2][1], 32.0f);
    EXPECT_EQ(results[3][1], 90.0f);
}

TEST_F(TextRows, DecodesEveryHalfWord)
{
    // A texture holding every 16-bit pattern, word k at word index k.
    constexpr int width = 256, height = 128;
    // 256 × 128 RGBA texels come to 131072 bytes, exactly the 65536 words, so every 16-bit pattern
    // has one place.
    std::vector<unsigned char> bytes(size_t(width) * height * 4);
    for (int k = 0; k < 65536; ++k) {
        bytes[size_t(2 * k)] = uint8_t(k & 0xff);
        bytes[size_t(2 * k + 1)] = uint8_t(k >> 8);
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    bindFont(texture);

    std::vector<Vec4> inputs;
    for (int k = 0; k < 65536; ++k)
        inputs.push_back({float(k), 0, 0, 0});
    GlslProbe probe = textProbe("float w, f; rshort(v.x, w); rfloat(v.x, f); result = vec4(w, f, 0., 0.);");
    // The rows locate a word by the font width, so it must be this texture's width of 256, not the
    // font's 26.
    probe.uniforms["iFontWidth"] = {float(width)};
    auto results = evaluateGlsl(probe, inputs);
    // The font goes back onto unit 1 before any assertion can end the test, so later tests read
    // the font again.
    bindFont(fontTexture);
    glDeleteTextures(1, &texture);
    ASSERT_EQ(results.size(), inputs.size());

    for (int k = 0; k < 65536; ++k) {
        ASSERT_EQ(results[k][0], float(k)) << "word " << k;
        ASSERT_EQ(results[k][1], halfValue(k)) << "word 0x" << std::hex << k;
    }
    // Worked examples. 0x3933 has exponent 14 and fraction 307, giving 1331/2048 ≈ 0.6499. 0xBA00
    // has the sign set, exponent 14 and fraction 512, giving -1536/2048. 0x0001 is the smallest
    // subnormal.
    EXPECT_NEAR(results[0x3933][1], 0.6499f, 1e-4f);
    EXPECT_EQ(results[0xBA00][1], -0.75f);
    EXPECT_EQ(results[0x0001][1], std::ldexp(1.0f, -24));
    EXPECT_EQ(results[0x8000][1], 0.0f);
    EXPECT_TRUE(std::signbit(results[0x8000][1])) << "0x8000 is -0";
}

// dglyph as the blob describes it, evaluated on the CPU.
float cpuGlyph(float x, float y, int code, float size)
{
    // Distance to the square of half-side 2 × size around the glyph. A point (2.5 size, 0) gives
    // box 0.5 size, so the result is one size.
    float qx = std::fabs(x) - 2 * size, qy = std::fabs(y) - 2 * size;
    float box = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f);
    if (box > 0)
        return box + 0.5f * size;
    int record = 0;
    // Words 2 + 2i hold the 44 characters' codes, and words 3 + 2i hold the index where each
    // character's strokes start. A code that is not found leaves record at 0, and the glyph draws
    // nothing, at distance 1.
    for (int i = 0; i < 44; ++i)
        if (int(halfValue(blobWord(2 + 2 * i))) == code) {
            record = int(halfValue(blobWord(3 + 2 * i)));
            break;
        }
    if (record == 0)
        return 1.0f;
    float d[2] = {1.0f, 1.0f};
    int at = record;
    // There are two stroke groups. Each starts with a count word, followed by that many segments
    // of four words (x1, y1, x2, y2) in units of size, and the next group starts 1 + 4 × count
    // words later.
    for (float& nearest : d) {
        int count = int(halfValue(blobWord(at)));
        for (int s = 0; s < count; ++s) {
            int w = at + 1 + 4 * s;
            float x1 = size * halfValue(blobWord(w)), y1 = size * halfValue(blobWord(w + 1));
            float x2 = size * halfValue(blobWord(w + 2)), y2 = size * halfValue(blobWord(w + 3));
            float vx = x2 - x1, vy = y2 - y1, vv = vx * vx + vy * vy;
            // The projection onto the segment is clamped to its ends, and a zero-length segment
            // falls back to its first point.
            float t = vv > 0 ? std::clamp(((x - x1) * vx + (y - y1) * vy) / vv, 0.0f, 1.0f) : 0.0f;
            nearest = std::min(nearest, std::hypot(x - (x1 + t * vx), y - (y1 + t * vy)));
        }
        // Strokes are 0.2 size thick. An empty group stays at 1 - 0.2 size.
        nearest = std::fabs(nearest) - 0.2f * size;
        at += 1 + 4 * count;
    }
    // A smooth minimum over a width of 0.1 size. With d[0] equal to d[1], h is 1 and the result
    // dips k/6 below both; at a difference of k or more it is the plain minimum.
    float k = 0.1f * size, h = std::max(k - std::fabs(d[0] - d[1]), 0.0f) / k;
    return std::min(d[0], d[1]) - h * h * h * k / 6;
}

TEST_F(TextRows, GlyphDistancesFollowTheBlobsStrokes)
{
    const float size = 0.05f;
    std::vector<Vec4> inputs;
    std::vector<int> codes;
    // The same 44 codes the CPU lookup uses, plus 'A'. Each gets a 25 × 25 grid spanning ±1.2
    // size, inside the square, so the stroke path is what gets compared.
    for (int i = 0; i < 44; ++i)
        codes.push_back(int(halfValue(blobWord(2 + 2 * i))));
    codes.push_back('A'); // not in the font
    for (int code : codes)
        for (int i = -12; i <= 12; ++i)
            for (int j = -12; j <= 12; ++j)
                inputs.push_back({float(i) * 0.1f * size, float(j) * 0.1f * size, float(code), 0});
    // Points outside the square take the box path, whatever the code. The last one is 0.01 size
    // below the square's bottom edge.
    for (auto [x, y] : {std::pair{2.5f, 0.0f}, {-3.0f, 2.5f}, {0.0f, -2.01f}}) // outside the square
        inputs.push_back({x * size, y * size, float('a'), 0});
    auto results = evaluateGlsl(textProbe("float d; dglyph(v.xy, v.z, .05, d); result = vec4(d);"), inputs);
    ASSERT_EQ(results.size(), inputs.size());
    for (size_t n = 0; n < inputs.size(); ++n) {
        const Vec4& in = inputs[n];
        const float want = cpuGlyph(in[0], in[1], int(in[2]), size);
        if (int(in[2]) == 'A')
            ASSERT_EQ(results[n][0], 1.0f) << "a character the font lacks draws nothing";
        else
            ASSERT_NEAR(results[n][0], want, 1e-6f) << "glyph " << char(in[2]) << " at " << in[0] << ", " << in[1];
    }
    EXPECT_NEAR(results.back()[0], 0.01f * size + 0.5f * size, 1e-6f) << "box distance + 0.5 size";
}

TEST_F(TextRows, StringsPutEachCharacterInItsCell)
{
    // String 2, "vantrel", at size s: character j centred at ((2j - 2) s, 0).
    const float s = 0.1f;
    const std::string text = "vantrel";
    std::vector<Vec4> inputs;
    for (int j = 0; j < 7; ++j)
        for (int i = -9; i <= 9; i += 2)
            for (int k = -9; k <= 9; k += 3) {
                float cx = float(2 * j - 2) * s;
                inputs.push_back({cx + float(i) * 0.1f * s, float(k) * 0.1f * s, cx, float(text[size_t(j)])});
            }
    auto results = evaluateGlsl(
        textProbe("float d, g; dstring(v.xy, 2., .1, d); dglyph(v.xy - vec2(v.z, 0.), v.w, .07, g);"
                  "result = vec4(d, g, 0., 0.);"),
        inputs);
    ASSERT_EQ(results.size(), inputs.size());
    int inked = 0;
    for (size_t n = 0; n < inputs.size(); ++n) {
        ASSERT_NEAR(results[n][0], results[n][1], 1e-6f) << char(inputs[n][3]) << " at " << inputs[n][0];
        inked += results[n][0] < 0;
    }
    // More than 20 samples must lie in ink, so the match is not only between two blank distances.
    EXPECT_GT(inked, 20);

    // Outside the box of the cells, and strings the table lacks.
    auto edges = evaluateGlsl(textProbe("float d; dstring(v.xy, v.z, .1, d); result = vec4(d);"),
                              {{-3.5f * s, 0, 2, 0}, {0, 1.5f * s, 2, 0}, {0, 0, 10, 0}, {-2 * s, 0, 10, 0}});
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_NEAR(edges[0][0], s, 1e-6f);
    EXPECT_NEAR(edges[1][0], s, 1e-6f);
    EXPECT_EQ(edges[2][0], 1.0f);
    EXPECT_EQ(edges[3][0], 1.0f);
}

// A number drawn by dfloat, dint or dtime must equal the minimum of 1 and the
// glyphs of its characters at their places (slot n centred at (2n - 0.7) size).
struct Placed {
    char character;
    float centre; // in units of size
};

float slot(int n)
{
    // slot(2) is 3.3, so a string of n characters starting at slot 2 lies 2 units apart from 3.3
    // on.
    return 2.0f * float(n) - 0.7f;
}

std::vector<Placed> slots(int first, const std::string& characters)
{
    std::vector<Placed> placed;
    for (size_t i = 0; i < characters.size(); ++i)
        placed.push_back({characters[i], slot(first + int(i))});
    return placed;
}

std::vector<Placed> operator+(std::vector<Placed> a, const std::vector<Placed>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(TextRows, NumbersAndTheClockDrawTheirCharactersInTheirSlots)
{
    struct Case {
        const char* call;
        std::vector<Placed> expected;
        bool minimumWithOne;
    };
    // The dot sits at 2 or 4 rather than at a slot. The number reads as in the strings: 1234.5 is
    // "1.23450e03", 83.9 seconds is "01:23" and 100.99 is "01:40". For dint of 0, the expected
    // value starts at 1e9, so it is the glyph's distance with no minimum against 1.
    const Case cases[] = {
        {"dfloat(v.xy, 0., 1., d)", std::vector<Placed>{{'0', slot(0)}, {'.', 2}} + slots(2, "00000e-15"), true},
        {"dfloat(v.xy, -2., 1., d)", std::vector<Placed>{{'-', 0}, {'2', slot(1)}, {'.', 4}} + slots(3, "00000e00"),
         true},
        {"dfloat(v.xy, 1234.5, 1., d)", std::vector<Placed>{{'1', slot(0)}, {'.', 2}} + slots(2, "23450e03"), true},
        {"dfloat(v.xy, 100., 1., d)", std::vector<Placed>{{'1', slot(0)}, {'.', 2}} + slots(2, "00000e02"), true},
        {"dint(v.xy, 7., 1., 4., d)", slots(4, "7"), true},
        {"dint(v.xy, 0., 1., 4., d)", slots(4, "0"), false},
        {"dint(v.xy, 900., 1., 4., d)", slots(2, "900"), true},
        {"dint(v.xy, -42., 1., 4., d)", std::vector<Placed>{{'-', 0}} + slots(4, "42"), true},
        {"dtime(v.xy, 83.9, 1., d)", slots(0, "01:23"), true},
        {"dtime(v.xy, 60., 1., d)", slots(0, "01:00"), true},
        {"dtime(v.xy, 100.99, 1., d)", slots(0, "01:40"), true},
    };
    std::vector<Vec4> inputs;
    // x runs from -2 to 23 in steps of 0.1 and y from -1.2 to 1.2 in steps of 0.2, which covers
    // every slot drawn at size 1.
    for (int i = -20; i <= 230; ++i)
        for (int j = -6; j <= 6; ++j)
            inputs.push_back({float(i) * 0.1f, float(j) * 0.2f, 0, 0});
    for (const Case& c : cases) {
        // The placements as a table, drawn in a loop: a shader with many
        // inlined glyph calls takes the compiler minutes.
        const std::string count = std::to_string(c.expected.size());
        std::string expected = "const vec2 placed[" + count + "] = vec2[" + count + "](";
        for (size_t i = 0; i < c.expected.size(); ++i)
            expected += (i ? ", vec2(" : "vec2(") + std::to_string(c.expected[i].centre) + ", " +
                        std::to_string(int(c.expected[i].character)) + ".)";
        // The expected distance is the minimum of 1 (or 1e9) and each character's glyph at size
        // 0.7, placed at its centre.
        expected += ");\nfloat expected(vec2 x)\n{\n    float d = " + std::string(c.minimumWithOne ? "1." : "1e9") +
                    ", g;\n    for(int i = 0; i < " + count + "; ++i)\n    {\n"
                    "        dglyph(x - vec2(placed[i].x, 0.), placed[i].y, .7, g);\n        d = min(d, g);\n    }\n"
                    "    return d;\n}\n";
        auto results = evaluateGlsl(
            textProbe("float d; " + std::string(c.call) + "; result = vec4(d, expected(v.xy), 0., 0.);", expected),
            inputs);
        ASSERT_EQ(results.size(), inputs.size()) << c.call;
        int mismatches = 0;
        // Every mismatch is counted, but only the first five are reported, so one bad call does
        // not flood the log.
        for (size_t n = 0; n < inputs.size(); ++n)
            if (std::fabs(results[n][0] - results[n][1]) > 1e-5f && mismatches++ < 5)
                ADD_FAILURE() << c.call << " at (" << inputs[n][0] << ", " << inputs[n][1] << "): " << results[n][0]
                              << ", expected " << results[n][1];
        EXPECT_EQ(mismatches, 0) << c.call;
    }
}

// Writes a grey image, bottom row first, as a 24-bit BMP file.
void writeGreyBitmap(const char* path, int width, int height, const std::vector<float>& grey)
{
    // Each pixel row is padded to a multiple of 4 bytes; a width of 5 gives 15 bytes, padded to
    // 16.
    const int stride = (3 * width + 3) & ~3;
    const unsigned fileSize = unsigned(54 + stride * height);
    // A 14-byte file header followed by a 40-byte info header. Width and height are at offsets 18
    // and 22, and a positive height means the rows go bottom first. There is 1 plane, 24 bits per
    // pixel and the image size at 34.
    unsigned char header[54] = {'B', 'M'};
    auto put32 = [&](int at, unsigned v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = uint8_t(v >> (8 * i));
    };
    put32(2, fileSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, unsigned(width));
    put32(22, unsigned(height));
    header[26] = 1;
    header[28] = 24;
    put32(34, unsigned(stride * height));
    FILE* file = std::fopen(path, "wb");
    // On failure the ASSERT returns from the helper, so nothing is written.
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(header, 1, sizeof header, file);
    std::vector<unsigned char> row(size_t(stride), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Grey is clamped to [0, 1] and rounded to a byte, and the same byte is written to
            // blue, green and red.
            auto v = uint8_t(std::lround(255.0f * std::clamp(grey[size_t(y * width + x)], 0.0f, 1.0f)));
            row[size_t(3 * x)] = row[size_t(3 * x + 1)] = row[size_t(3 * x + 2)] = v;
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
    std::fclose(file);
}

// Every glyph at a large size and every string at the overlay's sizes. Every
// glyph but the blank and "+" has ink, and none reaches out of its square.
// With MIRELDA_TEXT_SHEET=file.bmp set the sheet is also written out to look at.
TEST_F(TextRows, SheetOfEveryGlyphAndString)
{
    constexpr int width = 1400, height = 760;
    constexpr float glyphSize = 26.0f, pitch = 62.0f; // pixels
    struct Item {
        float x, y;  // anchor, pixels from the bottom left
        int glyph;   // character code, or -1 - string number
        float size;
    };
    std::vector<Item> items;
    // Two rows of 22 glyphs, pitch pixels apart, top row first.
    for (int i = 0; i < 44; ++i)
        items.push_back({40.0f + pitch * float(i % 22), float(height) - 45.0f - pitch * float(i / 22),
                         int(halfValue(blobWord(2 + 2 * i))), glyphSize});
    float y = float(height) - 190.0f;
    for (float size : {14.0f, 7.0f}) // the group tag's and the clock's half-pitch at 720 lines
        for (int s = 0; s < 10; ++s) {
            items.push_back({50.0f, y, -1 - s, size});
            y -= 2.4f * size;
        }

    // Pixels no item covers get a point far outside a small glyph's square, so their distance is
    // large and their grey is 0.
    std::vector<Vec4> inputs(size_t(width) * height, Vec4{10, 10, 32, 0.01f});
    std::vector<int> owner(inputs.size(), -1);
    for (size_t n = 0; n < items.size(); ++n) {
        const Item& item = items[n];
        const bool glyph = item.glyph >= 0;
        // A glyph owns a pitch-wide square around its anchor. A string owns from -3 to 100 sizes
        // across, clipped to the sheet width, and ±1.2 sizes up and down.
        const float left = glyph ? -pitch / 2 : -3 * item.size, right = glyph ? pitch / 2 : 100 * item.size;
        const float half = glyph ? pitch / 2 : 1.2f * item.size;
        for (int py = int(item.y - half); py < int(item.y + half); ++py)
            for (int px = int(item.x + left); px < std::min(width, int(item.x + right)); ++px) {
                const size_t at = size_t(py * width + px);
                // In height-normalised units, as the passes draw text.
                inputs[at] = {(float(px) + 0.5f - item.x) / float(height), (float(py) + 0.5f - item.y) / float(height),
                              float(item.glyph), item.size / float(height)};
                owner[at] = int(n);
            }
    }
    auto results = evaluateGlsl(
        textProbe("float d; if(v.z >= 0.) dglyph(v.xy, v.z, v.w, d); else dstring(v.xy, -1. - v.z, v.w, d);"
                  "result = vec4(d);"),
        inputs);
    ASSERT_EQ(results.size(), inputs.size());

    std::vector<float> grey(inputs.size());
    std::vector<float> deepest(items.size(), 1e9f), edge(items.size(), 1e9f);
    for (size_t at = 0; at < inputs.size(); ++at) {
        // Grey is 0.5 at distance 0 and reaches 1 at -0.75 px and 0 at +0.75 px.
        const float d = results[at][0] * float(height); // pixels
        grey[at] = std::clamp(0.5f - d / 1.5f, 0.0f, 1.0f);
        if (owner[at] < 0)
            continue;
        const size_t n = size_t(owner[at]);
        deepest[n] = std::min(deepest[n], d);
        // Samples of a glyph farther than glyphSize pixels from its anchor on either axis give the
        // smallest distance outside that inner square.
        if (items[n].glyph >= 0 &&
            std::max(std::fabs(inputs[at][0]), std::fabs(inputs[at][1])) * float(height) > glyphSize)
            edge[n] = std::min(edge[n], d);
    }
    for (size_t n = 0; n < 44; ++n) {
        const int code = items[n].glyph;
        // The blank and "+" must have no ink anywhere. Every other glyph must reach below -2.6 px,
        // a tenth of its size.
        if (code == ' ' || code == '+')
            EXPECT_GT(deepest[n], 0.0f) << "\"" << char(code) << "\" draws nothing";
        else
            EXPECT_LT(deepest[n], -0.1f * glyphSize) << "\"" << char(code) << "\" has ink";
        EXPECT_GT(edge[n], 0.0f) << "\"" << char(code) << "\" stays inside its square";
    }
    for (size_t n = 44; n < items.size(); ++n)
        EXPECT_LT(deepest[n], 0.0f) << "string " << -1 - items[n].glyph << " has ink";

    // Only when the variable is set, and after the checks, so looking at the sheet does not change
    // the result.
    if (const char* path = std::getenv("MIRELDA_TEXT_SHEET"))
        writeGreyBitmap(path, width, height, grey);
}

} // namespace
