// Build-time tool: compiles the font source (data/font.txt) into the font blob,
// 1352 little-endian binary16 words (2704 bytes), written as a C++ source file
// that defines fontBlob.
//
// Blob layout, in words:
//   0                  word index of the string table (1006)
//   1                  number of glyphs G (44)
//   2 + 2i, 3 + 2i     directory entry i: character code, word index of the record
//   from 2 + 2G        the glyph records, contiguous, in directory order; each is
//                      L, L segments (x1 y1 x2 y2), M, M segments
//   from 1006          the string table: N, then per string the word index of
//                      its first character and its length, then the characters
//   to 1351            zero words
//
// The shaders find records and strings through the indexes stored in the blob,
// but the overlay and its tests rely on the show's exact layout, so the tool
// refuses any source whose glyph stroke counts, coordinates or string lengths
// would move a record or the end of the string table.
//
// Usage: compile_font <font source> <output .cpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int blobWords = 1352;
constexpr int stringTableWord = 1006;
constexpr int stringTableEnd = 1306; // the last word of the last string
constexpr int stringCount = 10;

// The glyph inventory: character code, plain and smooth stroke counts.
struct InventoryEntry {
    int code;
    int plain;
    int smooth;
};
constexpr InventoryEntry inventory[] = {
    {32, 0, 0},  {33, 2, 2},  {43, 0, 0},  {44, 1, 2},  {45, 1, 1},  {46, 1, 1},  {48, 4, 1},  {49, 1, 1},
    {50, 6, 1},  {51, 6, 1},  {52, 3, 1},  {53, 6, 1},  {54, 6, 1},  {55, 3, 1},  {56, 7, 1},  {57, 4, 1},
    {58, 2, 2},  {63, 6, 2},  {97, 4, 2},  {98, 6, 1},  {99, 5, 1},  {100, 4, 1}, {101, 4, 1}, {102, 3, 1},
    {103, 6, 1}, {104, 3, 1}, {105, 1, 1}, {106, 3, 1}, {107, 4, 1}, {108, 2, 1}, {109, 4, 1}, {110, 3, 1},
    {111, 4, 1}, {112, 4, 1}, {113, 4, 1}, {114, 5, 1}, {115, 7, 1}, {116, 2, 1}, {117, 3, 1}, {118, 3, 2},
    {119, 4, 1}, {120, 2, 0}, {121, 4, 1}, {122, 7, 1},
};
constexpr int glyphCount = int(sizeof inventory / sizeof inventory[0]);

struct Segment {
    double x1, y1, x2, y2;
};

struct Glyph {
    int code = 0;
    int line = 0;
    std::vector<Segment> plain;
    std::vector<Segment> smooth;
};

std::string sourceName;

[[noreturn]] void fail(const std::string& message)
{
    std::cerr << "compile_font: " << message << "\n";
    std::exit(1);
}

[[noreturn]] void failAt(int line, const std::string& message)
{
    fail(sourceName + ":" + std::to_string(line) + ": " + message);
}

std::string describe(int code)
{
    if (code == 32)
        return "space";
    return "\"" + std::string(1, char(code)) + "\"";
}

// The nearest binary16 value of v, ties to even. Handles every value the font
// can hold (|v| < 65520); subnormals included.
uint16_t toHalf(double v)
{
    uint16_t sign = std::signbit(v) ? 0x8000 : 0;
    double a = std::fabs(v);
    if (a == 0.0)
        return sign;
    int exponent = 0;
    std::frexp(a, &exponent); // a = m * 2^exponent, m in [0.5, 1)
    int e = exponent - 1;     // a = (1 + f) * 2^e
    if (e < -14)
        e = -14; // subnormal range: steps of 2^-24
    double steps = std::nearbyint(a / std::ldexp(1.0, e - 10)); // in units of the last place
    if (steps >= 2048.0) {
        ++e;
        steps = std::nearbyint(a / std::ldexp(1.0, e - 10));
    }
    if (e > 15)
        fail("value " + std::to_string(v) + " is too large for a half float");
    if (steps < 1024.0) // subnormal
        return uint16_t(sign | uint16_t(steps));
    return uint16_t(sign | uint16_t((e + 15) << 10) | uint16_t(int(steps) - 1024));
}

// A coordinate: a decimal number that is a multiple of 0.05 within [-0.75, 0.75].
double parseCoordinate(const std::string& token, int line)
{
    char* end = nullptr;
    double v = std::strtod(token.c_str(), &end);
    if (token.empty() || end != token.c_str() + token.size() || !std::isfinite(v))
        failAt(line, "\"" + token + "\" is not a number");
    if (std::fabs(v) > 0.75 + 1e-9)
        failAt(line, "coordinate " + token + " lies outside the glyph square [-0.75, 0.75]");
    double steps = v / 0.05;
    if (std::fabs(steps - std::nearbyint(steps)) > 1e-6)
        failAt(line, "coordinate " + token + " is not on the grid of 0.05 steps");
    return std::nearbyint(steps) * 0.05 + 0.0; // + 0.0 turns -0 into 0
}

struct FontSource {
    std::vector<Glyph> glyphs;
    std::vector<std::string> strings;
};

FontSource parse(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        fail("cannot read " + path);
    FontSource font;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos || text[first] == '#')
            continue;
        std::istringstream words(text);
        std::string keyword;
        words >> keyword;
        if (keyword == "glyph") {
            std::string name, extra;
            words >> name >> extra;
            if (name.empty() || !extra.empty())
                failAt(line, "expected \"glyph C\" with one character C, or \"glyph space\"");
            Glyph glyph;
            glyph.line = line;
            if (name == "space")
                glyph.code = 32;
            else if (name.size() == 1)
                glyph.code = static_cast<unsigned char>(name[0]);
            else
                failAt(line, "\"" + name + "\" is not one character; the blank is written \"space\"");
            font.glyphs.push_back(glyph);
        } else if (keyword == "plain" || keyword == "smooth") {
            if (font.glyphs.empty())
                failAt(line, "stroke before the first glyph");
            std::string t[5];
            words >> t[0] >> t[1] >> t[2] >> t[3] >> t[4];
            if (t[3].empty() || !t[4].empty())
                failAt(line, "expected \"" + keyword + " x1 y1 x2 y2\"");
            Segment s{parseCoordinate(t[0], line), parseCoordinate(t[1], line), parseCoordinate(t[2], line),
                      parseCoordinate(t[3], line)};
            (keyword == "plain" ? font.glyphs.back().plain : font.glyphs.back().smooth).push_back(s);
        } else if (keyword == "string") {
            size_t open = text.find('"');
            size_t close = open == std::string::npos ? open : text.find('"', open + 1);
            if (close == std::string::npos || text.find_first_not_of(" \t", close + 1) != std::string::npos)
                failAt(line, "expected string \"text\"");
            font.strings.push_back(text.substr(open + 1, close - open - 1));
        } else {
            failAt(line, "unknown keyword \"" + keyword + "\"; expected glyph, plain, smooth or string");
        }
    }
    return font;
}

void check(const FontSource& font)
{
    if (int(font.glyphs.size()) != glyphCount)
        fail(sourceName + ": " + std::to_string(font.glyphs.size()) + " glyphs; the font needs " +
             std::to_string(glyphCount));
    for (int i = 0; i < glyphCount; ++i) {
        const Glyph& g = font.glyphs[size_t(i)];
        const InventoryEntry& want = inventory[i];
        if (g.code != want.code)
            failAt(g.line, "glyph " + std::to_string(i) + " is " + describe(g.code) + "; the font needs " +
                               describe(want.code) + " there (glyphs by ascending code)");
        if (int(g.plain.size()) != want.plain || int(g.smooth.size()) != want.smooth)
            failAt(g.line, "glyph " + describe(g.code) + " has " + std::to_string(g.plain.size()) +
                               " plain and " + std::to_string(g.smooth.size()) + " smooth strokes; the font needs " +
                               std::to_string(want.plain) + " and " + std::to_string(want.smooth));
    }
    if (int(font.strings.size()) != stringCount)
        fail(sourceName + ": " + std::to_string(font.strings.size()) + " strings; the string table needs " +
             std::to_string(stringCount));
    for (size_t j = 0; j < font.strings.size(); ++j)
        for (char ch : font.strings[j]) {
            bool known = false;
            for (const InventoryEntry& entry : inventory)
                known = known || entry.code == static_cast<unsigned char>(ch);
            if (!known)
                fail(sourceName + ": string " + std::to_string(j) + " holds \"" + std::string(1, ch) +
                     "\", which the font has no glyph for");
        }
}

std::vector<uint16_t> assemble(const FontSource& font)
{
    std::vector<uint16_t> words;
    auto put = [&](double v) { words.push_back(toHalf(v)); };
    put(stringTableWord);
    put(glyphCount);
    int record = 2 + 2 * glyphCount;
    for (const Glyph& g : font.glyphs) {
        put(g.code);
        put(record);
        record += 2 + 4 * int(g.plain.size() + g.smooth.size());
    }
    for (const Glyph& g : font.glyphs)
        for (const std::vector<Segment>* strokes : {&g.plain, &g.smooth}) {
            put(double(strokes->size()));
            for (const Segment& s : *strokes) {
                put(s.x1);
                put(s.y1);
                put(s.x2);
                put(s.y2);
            }
        }
    if (int(words.size()) != stringTableWord)
        fail(sourceName + ": the glyph records end at word " + std::to_string(words.size() - 1) +
             "; the string table must start at word " + std::to_string(stringTableWord));

    put(stringCount);
    int first = stringTableWord + 1 + 2 * stringCount;
    for (const std::string& s : font.strings) {
        put(first);
        put(double(s.size()));
        first += int(s.size());
    }
    for (const std::string& s : font.strings)
        for (char ch : s)
            put(static_cast<unsigned char>(ch));
    const int last = int(words.size()) - 1;
    if (last != stringTableEnd)
        fail(sourceName + ": the string table ends at word " + std::to_string(last) + "; it must end at word " +
             std::to_string(stringTableEnd) + " (the strings hold " + std::to_string(last - stringTableEnd) +
             " characters too many)");
    words.resize(blobWords, 0);
    return words;
}

void write(const std::vector<uint16_t>& words, const std::string& path)
{
    std::vector<unsigned char> bytes;
    for (uint16_t w : words) {
        bytes.push_back(uint8_t(w & 0xff));
        bytes.push_back(uint8_t(w >> 8));
    }
    if (bytes.size() != 2704)
        fail("the blob has " + std::to_string(bytes.size()) + " bytes; it must have 2704");
    std::ostringstream out;
    out << "// Generated by tools/compile_font.cpp from data/font.txt; do not edit.\n"
        << "#include \"data/font_blob.h\"\n\n"
        << "extern const unsigned char fontBlob[fontBlobSize] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 16 == 0 ? "\n    " : " ");
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X,", bytes[i]);
        out << hex;
    }
    out << "\n};\n";
    std::ofstream file(path, std::ios::binary);
    file << out.str();
    if (!file)
        fail("cannot write " + path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        fail("usage: compile_font <font source> <output .cpp>");
    sourceName = argv[1];
    FontSource font = parse(sourceName);
    check(font);
    write(assemble(font), argv[2]);
    return 0;
}
