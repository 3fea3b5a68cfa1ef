// The font blob compiled into the program: its layout word by word (header,
// directory, glyph records, string table, padding), the glyph records that
// the show's look depends on, and the compiler's refusal of broken sources.

#include "data/font_blob.h"

#include "tests/support/scratch.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int word(int k)
{
    // Words are stored little-endian, low byte first; word k is made from bytes 2k and 2k + 1.
    return fontBlob[2 * k] | fontBlob[2 * k + 1] << 8;
}

// binary16 decoded in double, independently of the shader's formula.
double halfValue(int w)
{
    int sign = w >> 15, exponent = (w >> 10) & 31, fraction = w & 1023;
    // Exponent 0 is subnormal, fraction × 2^-24; otherwise the value is (1024 + fraction) ×
    // 2^(exponent - 25). For example, 0x3A00 has exponent 14 and fraction 512, giving 1536 × 2^-11
    // = 0.75.
    double magnitude = exponent == 0 ? std::ldexp(fraction, -24) : std::ldexp(1024 + fraction, exponent - 25);
    return sign ? -magnitude : magnitude;
}

double value(int k)
{
    return halfValue(word(k));
}

// True when w is the binary16 value nearest to v (neither neighbouring word is nearer).
bool isNearestHalf(int w, double v)
{
    // Words one apart within a sign are adjacent binary16 values. Neighbours outside 0 to 0xffff,
    // or with an all-ones exponent, are skipped. The comparison is strict, so a tie still counts
    // as nearest.
    for (int neighbour : {w - 1, w + 1})
        if (neighbour >= 0 && neighbour <= 0xffff && (neighbour & 0x7c00) != 0x7c00 &&
            std::fabs(halfValue(neighbour) - v) < std::fabs(halfValue(w) - v))
            return false;
    return true;
}

struct InventoryEntry {
    // code is the character, record the word where its glyph record starts, and plain and smooth
    // the stroke counts in that record.
    int code, record, plain, smooth;
};
// The entries are in the directory's order, and each record directly follows the one before. For
// example, '-' at 126 has 1 plain and 1 smooth stroke, so 2 + 4 × 2 = 10 words, and '.' begins at
// 136.
const InventoryEntry inventory[] = {
    {32, 90, 0, 0},    {33, 92, 2, 2},    {43, 110, 0, 0},   {44, 112, 1, 2},   {45, 126, 1, 1},
    {46, 136, 1, 1},   {48, 146, 4, 1},   {49, 168, 1, 1},   {50, 178, 6, 1},   {51, 208, 6, 1},
    {52, 238, 3, 1},   {53, 256, 6, 1},   {54, 286, 6, 1},   {55, 316, 3, 1},   {56, 334, 7, 1},
    {57, 368, 4, 1},   {58, 390, 2, 2},   {63, 408, 6, 2},   {97, 442, 4, 2},   {98, 468, 6, 1},
    {99, 498, 5, 1},   {100, 524, 4, 1},  {101, 546, 4, 1},  {102, 568, 3, 1},  {103, 586, 6, 1},
    {104, 616, 3, 1},  {105, 634, 1, 1},  {106, 644, 3, 1},  {107, 662, 4, 1},  {108, 684, 2, 1},
    {109, 698, 4, 1},  {110, 720, 3, 1},  {111, 738, 4, 1},  {112, 760, 4, 1},  {113, 782, 4, 1},
    {114, 804, 5, 1},  {115, 830, 7, 1},  {116, 864, 2, 1},  {117, 878, 3, 1},  {118, 896, 3, 2},
    {119, 918, 4, 1},  {120, 940, 2, 0},  {121, 950, 4, 1},  {122, 972, 7, 1},
};

struct Segment {
    double x1, y1, x2, y2;
};

// The plain and smooth segments of the record at word o, as decoded values.
void readRecord(int o, std::vector<Segment>& plain, std::vector<Segment>& smooth)
{
    plain.clear();
    smooth.clear();
    int at = o;
    // A record is a plain count, four words per plain segment, then a smooth count and four words
    // per smooth segment. The second pass starts at 1 + 4 × count after the first.
    for (std::vector<Segment>* strokes : {&plain, &smooth}) {
        int count = int(value(at));
        for (int i = 0; i < count; ++i) {
            int w = at + 1 + 4 * i;
            strokes->push_back({value(w), value(w + 1), value(w + 2), value(w + 3)});
        }
        at += 1 + 4 * count;
    }
}

std::string stringText(int j)
{
    // String j's directory pair sits at words 1007 + 2j and 1008 + 2j: the start word and the
    // length. Each character is one word holding its code as a binary16 value, which is exact for
    // integer codes.
    int start = int(value(1007 + 2 * j)), length = int(value(1008 + 2 * j));
    std::string text;
    for (int i = 0; i < length; ++i)
        text += char(int(value(start + i)));
    return text;
}

TEST(FontBlob, HeaderAndDirectory)
{
    const unsigned char start[] = {0xDC, 0x63, 0x80, 0x51, 0x00, 0x50, 0xA0, 0x55};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(fontBlob[i], start[i]) << "byte " << i;
    // Word 0 is the start of the string table, which is where the last glyph record ends. Word 1
    // is the glyph count, so the directory covers words 2 to 89 and the first record starts at 90.
    EXPECT_EQ(value(0), 1006.0);
    ASSERT_EQ(value(1), 44.0);

    int plainTotal = 0, smoothTotal = 0;
    for (int i = 0; i < 44; ++i) {
        const InventoryEntry& glyph = inventory[i];
        EXPECT_EQ(value(2 + 2 * i), glyph.code) << "entry " << i;
        EXPECT_EQ(value(3 + 2 * i), glyph.record) << "entry " << i;
        const int o = glyph.record;
        EXPECT_EQ(value(o), glyph.plain) << "glyph " << glyph.code;
        EXPECT_EQ(value(o + 1 + 4 * glyph.plain), glyph.smooth) << "glyph " << glyph.code;
        const int next = i + 1 < 44 ? inventory[i + 1].record : 1006;
        // Each record must end exactly where the next begins, and the last must end at word 1006,
        // so the records leave no gaps or overlaps.
        EXPECT_EQ(o + 2 + 4 * (glyph.plain + glyph.smooth), next) << "record of glyph " << glyph.code;
        plainTotal += glyph.plain;
        smoothTotal += glyph.smooth;
    }
    EXPECT_EQ(plainTotal, 160);
    EXPECT_EQ(smoothTotal, 47);
}

TEST(FontBlob, CoordinatesAreNearestHalvesOfTheGrid)
{
    // The half words of the outline and of the narrower storeys.
    EXPECT_EQ(halfValue(0x3A00), 0.75);
    EXPECT_EQ(halfValue(0xBA00), -0.75);
    EXPECT_NEAR(halfValue(0x3933), 0.65, 1e-4);

    int footGlyphs = 0;
    std::vector<Segment> plain, smooth;
    for (const InventoryEntry& glyph : inventory) {
        readRecord(glyph.record, plain, smooth);
        for (const std::vector<Segment>* strokes : {&plain, &smooth})
            for (size_t s = 0; s < strokes->size(); ++s)
                for (int c = 0; c < 4; ++c) {
                    // Smooth coordinates follow the plain block and the smooth count word, which
                    // adds 1 + 4 × plain to the offset.
                    const int w = word(glyph.record + 1 + 4 * int(s) + c +
                                       (strokes == &smooth ? 1 + 4 * glyph.plain : 0));
                    const double v = halfValue(w);
                    // Every coordinate must be the nearest binary16 word to a multiple of 0.05
                    // within ±0.75; for example, 0.65 is stored as 0x3933.
                    const double onGrid = std::round(v / 0.05) * 0.05;
                    EXPECT_LE(std::fabs(onGrid), 0.75) << "glyph " << glyph.code;
                    EXPECT_NEAR(v, onGrid, 5e-4) << "glyph " << glyph.code;
                    EXPECT_TRUE(isNearestHalf(w, onGrid)) << "glyph " << glyph.code << " word " << w;
                }
        // Smooth strokes going down the x = -0.65 stem from y = -0.1 to -0.65 or -0.75 are
        // counted; exactly 15 glyphs carry one.
        for (const Segment& s : smooth)
            if (std::fabs(s.x1 + 0.65) < 1e-3 && std::fabs(s.y1 + 0.1) < 1e-3 && std::fabs(s.x2 + 0.65) < 1e-3 &&
                (std::fabs(s.y2 + 0.65) < 1e-3 || std::fabs(s.y2 + 0.75) < 1e-3))
                ++footGlyphs;
    }
    EXPECT_EQ(footGlyphs, 15) << "glyphs with the heavier foot of the lower left stem";
}

TEST(FontBlob, ExampleRecords)
{
    struct Example {
        int code;
        std::vector<Segment> plain, smooth;
    };
    const Example examples[] = {
        {'-', {{-0.5, 0, 0.5, 0}}, {{-0.4, -0.1, 0.4, -0.1}}},
        {'.', {{0, -0.55, 0, -0.65}}, {{0.1, -0.55, 0.1, -0.65}}},
        {'1', {{0, -0.75, 0, 0.75}}, {{-0.1, -0.75, -0.1, 0}}},
        {':', {{0, -0.35, 0, -0.45}, {0, 0.35, 0, 0.45}}, {{0.1, -0.35, 0.1, -0.45}, {0.1, 0.35, 0.1, 0.45}}},
        {'0',
         {{-0.75, -0.75, 0.75, -0.75}, {-0.75, 0.75, 0.75, 0.75}, {-0.75, -0.75, -0.75, 0.75}, {0.75, -0.75, 0.75, 0.75}},
         {{0.65, -0.1, 0.65, -0.65}}},
        {'a',
         {{-0.65, -0.75, -0.65, 0.75}, {0.65, 0, 0.65, 0.75}, {-0.65, 0.75, 0.65, 0.75}, {-0.65, 0, 0.65, 0}},
         {{-0.75, -0.75, -0.75, 0}, {0.75, 0, 0.75, -0.75}}},
        {'l', {{-0.75, -0.75, -0.75, 0.75}, {-0.75, -0.75, 0.65, -0.75}}, {{-0.65, -0.1, -0.65, -0.65}}},
        {'x', {{-0.75, -0.75, 0.75, 0.75}, {-0.75, 0.75, 0.75, -0.75}}, {}},
    };
    std::vector<Segment> plain, smooth;
    for (const Example& example : examples) {
        // record stays 0 only if the code is missing from the inventory; every example code is
        // listed there.
        int record = 0;
        for (const InventoryEntry& glyph : inventory)
            if (glyph.code == example.code)
                record = glyph.record;
        readRecord(record, plain, smooth);
        for (auto [got, want] : {std::pair{&plain, &example.plain}, std::pair{&smooth, &example.smooth}}) {
            ASSERT_EQ(got->size(), want->size()) << char(example.code);
            for (size_t s = 0; s < got->size(); ++s) {
                const double g[] = {(*got)[s].x1, (*got)[s].y1, (*got)[s].x2, (*got)[s].y2};
                const double w[] = {(*want)[s].x1, (*want)[s].y1, (*want)[s].x2, (*want)[s].y2};
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(g[c], w[c], 2e-4) << char(example.code) << " segment " << s;
            }
        }
    }
    // The record of "-" as words.
    const double minus[] = {1, -0.5, 0, 0.5, 0, 1, -0.4, -0.1, 0.4, -0.1};
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(isNearestHalf(word(126 + i), minus[i])) << "word " << 126 + i;
}

TEST(FontBlob, StringTable)
{
    // Ten strings make a directory of 20 words, 1007 to 1026, so the first string starts at word
    // 1027.
    ASSERT_EQ(value(1006), 10.0);
    int next = 1027;
    for (int j = 0; j < 10; ++j) {
        EXPECT_EQ(value(1007 + 2 * j), next) << "string " << j;
        next += int(value(1008 + 2 * j));
    }
    // Each string starts where the previous one ends, and the last character must land on word
    // 1306.
    EXPECT_EQ(next - 1, 1306) << "the last character's word";
    // Words 1307 to 1351 are padding and must all be zero.
    for (int k = 1307; k < 1352; ++k)
        EXPECT_EQ(word(k), 0) << "word " << k;

    EXPECT_EQ(stringText(0), "0123456789+-e.,:");
    EXPECT_EQ(stringText(1), "abcdefghijklmnopqrstuvwxyz!?");
    EXPECT_EQ(stringText(2), "vantrel");
    EXPECT_EQ(stringText(3), "present");
    EXPECT_EQ(stringText(9), "under mireldastruction");
    const char* const credits[] = {"epic and badass music by ", "truely masterful code and coder graphics by ",
                                   "additional overwhelming code by ", "dearly needed and insulting feedback by ",
                                   "artful and experienced direction by "};
    // Strings 4 to 8 are a fixed credit line followed by a non-empty handle of lowercase letters
    // and digits.
    for (int j = 4; j <= 8; ++j) {
        const std::string text = stringText(j), line = credits[j - 4];
        ASSERT_EQ(text.compare(0, line.size(), line), 0) << text;
        const std::string handle = text.substr(line.size());
        EXPECT_FALSE(handle.empty()) << "string " << j;
        for (char ch : handle)
            EXPECT_TRUE((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) << "handle \"" << handle << "\"";
    }
}

// The compiler refuses sources that would not give the show's layout, and says why.
std::string readText(const std::string& path)
{
    // A missing or unreadable file yields an empty string, which the ASSERT on the source catches.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // Only the first occurrence is replaced. A missing pattern records a failure and returns the
    // text unchanged, so that case then also fails on its message.
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(FontCompiler, RefusesBrokenSourcesWithAClearMessage)
{
    const std::string source = readText(FONT_SOURCE);
    ASSERT_FALSE(source.empty());
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"a stroke too few", replaced(source, "glyph 4\nplain  -0.75  0.75   -0.75  0\n", "glyph 4\n"),
         "glyph \"4\" has 2 plain and 1 smooth strokes; the font needs 3 and 1"},
        {"off the grid", replaced(source, "glyph 7\nplain  -0.75  0.75", "glyph 7\nplain  -0.75  0.72"),
         "coordinate 0.72 is not on the grid of 0.05 steps"},
        {"outside the square", replaced(source, "glyph 7\nplain  -0.75  0.75", "glyph 7\nplain  -0.8  0.75"),
         "coordinate -0.8 lies outside the glyph square"},
        {"glyphs out of order", replaced(source, "glyph ,", "glyph ;"), "the font needs \",\" there"},
        {"a handle too long", replaced(source, "direction by ozo", "direction by ozon"),
         "the string table ends at word 1307; it must end at word 1306"},
        {"a character without glyph", replaced(source, "\"vantrel\"", "\"Vantrel\""),
         "string 2 holds \"V\", which the font has no glyph for"},
        {"a string missing", replaced(source, "string \"present\"\n", ""), "9 strings; the string table needs 10"},
    };
    const std::string dir = scratchFolder("font").string() + "/";
    for (const Case& c : cases) {
        const std::string input = dir + "broken_font.txt", output = dir + "broken_font.cpp",
                          log = dir + "broken_font.log";
        std::ofstream(input) << c.text;
        // The output from the previous case is deleted first, so a leftover file cannot fail the
        // no-output check for this case.
        std::remove(output.c_str());
        const std::string command =
            std::string(FONT_COMPILER) + " " + input + " " + output + " 2> " + log;
        EXPECT_NE(std::system(command.c_str()), 0) << c.what;
        const std::string message = readText(log);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        EXPECT_FALSE(std::ifstream(output).good()) << c.what << ": no output for a broken source";
    }
}

} // namespace
