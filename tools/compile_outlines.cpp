// Build-time tool: turns a readable outline source into GLSL constant arrays of
// line segments, and refuses an outline that breaks the rules its source states.
//
// A source describes one or more named arrays. Each array is a list of closed
// loops (polygon outlines), each loop a list of corner points; the segments
// run from each point to the next and from the last point back to the first,
// so every segment starts where the previous one of its loop ends and the last
// one closes the loop. The output holds, per array, the count constant and a
// float array of four values per segment (x1, y1, x2, y2), loops in order.
//
// Source syntax, one statement per line, "#" starts a comment:
//     array <name> [count <constant>]   starts an array; the constant (if
//                                       named) is written as const int
//     loops <n1> <n2> ...               required: segments per loop, in order
//     bounds <xmin> <xmax> <ymin> <ymax>  every point must lie inside
//     decimals <d>                      every value written with d decimals
//     forbid vertical                   no segment with x1 = x2
//     forbid zero-length                no segment with both ends equal
//     require axis-aligned              every segment horizontal or vertical
//     horizontal <n>                    exactly n segments with y1 = y2
//     begins <x1> <y1> <x2> <y2>        the array's next leading segment must
//                                       be exactly this (repeat for several)
//     loop [label]                      starts a loop; the label becomes a
//                                       comment in the output
//     emit loop-boxes                   also write, for shaders that skip the
//                                       loops a point cannot be near:
//                                       <name>_loops (the loop count),
//                                       <name>_ends (the index into the
//                                       array just past each loop) and
//                                       <name>_boxes (each loop's bounding
//                                       box: xmin, ymin, xmax, ymax)
//     <x> <y>                           a corner point of the current loop
//
// Every broken rule is reported as "<file>:<line>: <rule>: <what>", and the
// tool exits with status 1 without writing its output.
//
// Usage: compile_outlines <source> <output .glsl>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Value {
    double number = 0.0;
    std::string text; // as written in the source, copied to the output
};

struct Point {
    Value x, y;
    int line = 0;
};

struct Loop {
    std::string label;
    int line = 0;
    std::vector<Point> points;
};

struct Segment {
    double x1, y1, x2, y2;
};

struct Array {
    std::string name;
    std::string countName;
    int line = 0;
    std::optional<std::vector<int>> loopSizes;
    int loopsLine = 0;
    std::optional<std::array<double, 4>> bounds;
    int boundsLine = 0;
    std::optional<int> decimals;
    int decimalsLine = 0;
    bool forbidVertical = false;
    bool forbidZeroLength = false;
    bool axisAligned = false;
    bool loopBoxes = false;
    std::optional<int> horizontal;
    int horizontalLine = 0;
    std::vector<std::pair<Segment, int>> begins; // expected segment, its line
    std::vector<Loop> loops;
};

std::string sourceName;
std::vector<std::string> errors;

void report(int line, const std::string& rule, const std::string& what)
{
    errors.push_back(sourceName + ":" + std::to_string(line) + ": " + rule + ": " + what);
}

// A decimal number: optional minus, digits, optionally a point and digits.
bool parseValue(const std::string& token, Value& value)
{
    size_t i = token[0] == '-' ? 1 : 0;
    size_t digits = 0, point = std::string::npos;
    for (size_t k = i; k < token.size(); ++k) {
        if (token[k] == '.' && point == std::string::npos && digits > 0)
            point = k;
        else if (token[k] >= '0' && token[k] <= '9')
            ++digits;
        else
            return false;
    }
    if (digits == 0 || point == token.size() - 1)
        return false;
    value.text = token;
    value.number = std::strtod(token.c_str(), nullptr);
    return true;
}

int decimalsOf(const std::string& text)
{
    size_t point = text.find('.');
    return point == std::string::npos ? 0 : int(text.size() - point - 1);
}

bool isIdentifier(const std::string& name)
{
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    for (char ch : name)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'))
            return false;
    return true;
}

std::string show(double x, double y)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%g, %g)", x, y);
    return text;
}

std::string range(double lo, double hi)
{
    char text[64];
    std::snprintf(text, sizeof text, "[%g, %g]", lo, hi);
    return text;
}

std::string show(const Segment& s)
{
    return show(s.x1, s.y1) + "-" + show(s.x2, s.y2);
}

// Reads a fixed number of numbers after the keyword; reports and returns false
// when they are missing or malformed.
bool readNumbers(std::istringstream& fields, size_t count, int line, const std::string& keyword,
                 std::vector<Value>& values)
{
    std::string token;
    while (fields >> token) {
        Value value;
        if (!parseValue(token, value)) {
            report(line, "syntax", "\"" + token + "\" is not a number");
            return false;
        }
        values.push_back(value);
    }
    if (count != 0 && values.size() != count) {
        report(line, "syntax", keyword + " takes " + std::to_string(count) + " numbers");
        return false;
    }
    return true;
}

std::vector<Array> parse(const std::string& text)
{
    std::vector<Array> arrays;
    std::istringstream lines(text);
    std::string raw;
    int number = 0;
    while (std::getline(lines, raw)) {
        ++number;
        std::string line = raw.substr(0, raw.find('#'));
        std::istringstream fields(line);
        std::string keyword;
        if (!(fields >> keyword))
            continue;

        if (keyword == "array") {
            Array array;
            array.line = number;
            std::string word;
            fields >> array.name;
            if (fields >> word) {
                if (word != "count" || !(fields >> array.countName) || !isIdentifier(array.countName)) {
                    report(number, "syntax", "expected \"array <name> [count <constant>]\"");
                    continue;
                }
            }
            if (!isIdentifier(array.name)) {
                report(number, "syntax", "\"" + array.name + "\" is not a GLSL name");
                continue;
            }
            for (const Array& other : arrays)
                if (other.name == array.name)
                    report(number, "syntax", "array " + array.name + " is described twice");
            arrays.push_back(array);
            continue;
        }
        if (arrays.empty()) {
            report(number, "syntax", "\"" + keyword + "\" before the first \"array\"");
            continue;
        }
        Array& array = arrays.back();
        std::vector<Value> values;

        if (keyword == "loops") {
            if (!readNumbers(fields, 0, number, keyword, values))
                continue;
            std::vector<int> sizes;
            for (const Value& v : values) {
                if (v.text.find('.') != std::string::npos || v.number < 1) {
                    report(number, "syntax", "loop sizes are whole numbers of at least 1");
                    sizes.clear();
                    break;
                }
                sizes.push_back(int(v.number));
            }
            if (!sizes.empty()) {
                array.loopSizes = sizes;
                array.loopsLine = number;
            }
        } else if (keyword == "bounds") {
            if (!readNumbers(fields, 4, number, keyword, values))
                continue;
            array.bounds = {values[0].number, values[1].number, values[2].number, values[3].number};
            array.boundsLine = number;
        } else if (keyword == "decimals" || keyword == "horizontal") {
            if (!readNumbers(fields, 1, number, keyword, values))
                continue;
            if (values[0].text.find('.') != std::string::npos || values[0].number < 0) {
                report(number, "syntax", keyword + " takes a whole number");
                continue;
            }
            if (keyword == "decimals") {
                array.decimals = int(values[0].number);
                array.decimalsLine = number;
            } else {
                array.horizontal = int(values[0].number);
                array.horizontalLine = number;
            }
        } else if (keyword == "emit") {
            std::string what, extra;
            fields >> what;
            if (what == "loop-boxes")
                array.loopBoxes = true;
            else
                report(number, "syntax", "unknown output \"" + what + "\"");
            if (fields >> extra)
                report(number, "syntax", "unexpected \"" + extra + "\"");
        } else if (keyword == "forbid" || keyword == "require") {
            std::string what, extra;
            fields >> what;
            if (keyword == "forbid" && what == "vertical")
                array.forbidVertical = true;
            else if (keyword == "forbid" && what == "zero-length")
                array.forbidZeroLength = true;
            else if (keyword == "require" && what == "axis-aligned")
                array.axisAligned = true;
            else
                report(number, "syntax", "unknown rule \"" + keyword + " " + what + "\"");
            if (fields >> extra)
                report(number, "syntax", "unexpected \"" + extra + "\"");
        } else if (keyword == "begins") {
            if (!readNumbers(fields, 4, number, keyword, values))
                continue;
            array.begins.push_back({{values[0].number, values[1].number, values[2].number, values[3].number}, number});
        } else if (keyword == "loop") {
            Loop loop;
            loop.line = number;
            std::getline(fields >> std::ws, loop.label);
            while (!loop.label.empty() && std::isspace(static_cast<unsigned char>(loop.label.back())))
                loop.label.pop_back();
            array.loops.push_back(loop);
        } else {
            fields.clear();
            fields.str(line);
            if (!readNumbers(fields, 2, number, "a point", values))
                continue;
            if (array.loops.empty()) {
                report(number, "syntax", "a point before the first \"loop\" of array " + array.name);
                continue;
            }
            array.loops.back().points.push_back({values[0], values[1], number});
        }
    }
    return arrays;
}

// The segments of a loop: from each point to the next, the last back to the first.
std::vector<Segment> segmentsOf(const Loop& loop)
{
    std::vector<Segment> segments;
    const size_t n = loop.points.size();
    for (size_t i = 0; i < n; ++i) {
        const Point& a = loop.points[i];
        const Point& b = loop.points[(i + 1) % n];
        segments.push_back({a.x.number, a.y.number, b.x.number, b.y.number});
    }
    return segments;
}

void check(const Array& array)
{
    const std::string of = "array " + array.name;
    if (!array.loopSizes)
        report(array.line, "loops", of + " states no \"loops\"");
    else if (array.loopSizes->size() != array.loops.size())
        report(array.loopsLine, "loops",
               of + " has " + std::to_string(array.loops.size()) + " loops, expected " +
                   std::to_string(array.loopSizes->size()));

    std::vector<Segment> all;
    int horizontal = 0;
    for (size_t l = 0; l < array.loops.size(); ++l) {
        const Loop& loop = array.loops[l];
        const std::string which = "loop " + std::to_string(l + 1) + (loop.label.empty() ? "" : " (" + loop.label + ")");
        if (array.loopSizes && l < array.loopSizes->size() && int(loop.points.size()) != (*array.loopSizes)[l])
            report(loop.line, "loops",
                   which + " has " + std::to_string(loop.points.size()) + " segments, expected " +
                       std::to_string((*array.loopSizes)[l]));
        if (loop.points.empty())
            continue;

        for (const Point& p : loop.points) {
            if (array.decimals)
                for (const Value* v : {&p.x, &p.y})
                    if (decimalsOf(v->text) != *array.decimals)
                        report(p.line, "decimals",
                               "\"" + v->text + "\" has " + std::to_string(decimalsOf(v->text)) + " decimals, expected " +
                                   std::to_string(*array.decimals));
            if (array.bounds) {
                const auto& b = *array.bounds;
                if (p.x.number < b[0] || p.x.number > b[1] || p.y.number < b[2] || p.y.number > b[3])
                    report(p.line, "bounds",
                           "point " + show(p.x.number, p.y.number) + " lies outside x in " + range(b[0], b[1]) +
                               ", y in " + range(b[2], b[3]));
            }
        }

        std::vector<Segment> segments = segmentsOf(loop);
        for (size_t i = 0; i < segments.size(); ++i) {
            const Segment& s = segments[i];
            const int line = loop.points[i].line;
            const bool zero = s.x1 == s.x2 && s.y1 == s.y2;
            if (zero && array.forbidZeroLength)
                report(line, "zero-length", "segment " + show(s) + " of " + which + " has zero length");
            if (!zero && s.x1 == s.x2 && array.forbidVertical)
                report(line, "vertical", "segment " + show(s) + " of " + which + " is vertical");
            if (array.axisAligned && s.x1 != s.x2 && s.y1 != s.y2)
                report(line, "axis-aligned", "segment " + show(s) + " of " + which + " is neither horizontal nor vertical");
            if (!zero && s.y1 == s.y2)
                ++horizontal;
        }
        all.insert(all.end(), segments.begin(), segments.end());
    }

    if (array.horizontal && horizontal != *array.horizontal)
        report(array.horizontalLine, "horizontal",
               of + " has " + std::to_string(horizontal) + " horizontal segments, expected " +
                   std::to_string(*array.horizontal));

    for (size_t i = 0; i < array.begins.size(); ++i) {
        const auto& [expected, line] = array.begins[i];
        if (i >= all.size()) {
            report(line, "begins", of + " has only " + std::to_string(all.size()) + " segments");
            break;
        }
        const Segment& s = all[i];
        if (s.x1 != expected.x1 || s.y1 != expected.y1 || s.x2 != expected.x2 || s.y2 != expected.y2)
            report(line, "begins",
                   "segment " + std::to_string(i + 1) + " of " + of + " is " + show(s) + ", expected " + show(expected));
    }
}

std::string glsl(const std::vector<Array>& arrays)
{
    std::ostringstream out;
    out << "// Generated by compile_outlines from " << fs::path(sourceName).filename().string() << "; do not edit.\n";
    for (const Array& array : arrays) {
        size_t segments = 0;
        for (const Loop& loop : array.loops)
            segments += loop.points.size();
        const std::string size = array.countName.empty() ? std::to_string(4 * segments) : array.countName;
        out << "\n// " << array.name << ": " << segments << " segments (x1, y1, x2, y2) in " << array.loops.size()
            << " closed loops.\n";
        if (!array.countName.empty())
            out << "const int " << array.countName << " = " << 4 * segments << ";\n";
        out << "const float " << array.name << "[" << size << "] = float[" << size << "](\n";
        size_t written = 0;
        for (const Loop& loop : array.loops) {
            if (!loop.label.empty())
                out << "    // " << loop.label << "\n";
            const size_t n = loop.points.size();
            for (size_t i = 0; i < n; ++i) {
                const Point& a = loop.points[i];
                const Point& b = loop.points[(i + 1) % n];
                ++written;
                out << "    " << a.x.text << ", " << a.y.text << ", " << b.x.text << ", " << b.y.text
                    << (written == segments ? "\n" : ",\n");
            }
        }
        out << ");\n";
        if (array.loopBoxes) {
            const size_t count = array.loops.size();
            out << "const int " << array.name << "_loops = " << count << ";\n";
            out << "const int " << array.name << "_ends[" << count << "] = int[" << count << "](";
            size_t end = 0;
            for (size_t k = 0; k < count; ++k) {
                end += 4 * array.loops[k].points.size();
                out << (k ? ", " : "") << end;
            }
            out << ");\n";
            out << "const vec4 " << array.name << "_boxes[" << count << "] = vec4[" << count << "](\n";
            for (size_t k = 0; k < count; ++k) {
                // The extremes are corner values, written as the source writes them.
                const std::vector<Point>& points = array.loops[k].points;
                const Value *xmin = &points[0].x, *xmax = &points[0].x, *ymin = &points[0].y, *ymax = &points[0].y;
                for (const Point& point : points) {
                    if (point.x.number < xmin->number) xmin = &point.x;
                    if (point.x.number > xmax->number) xmax = &point.x;
                    if (point.y.number < ymin->number) ymin = &point.y;
                    if (point.y.number > ymax->number) ymax = &point.y;
                }
                out << "    vec4(" << xmin->text << ", " << ymin->text << ", " << xmax->text << ", " << ymax->text
                    << (k + 1 == count ? ")\n" : "),\n");
            }
            out << ");\n";
        }
    }
    return out.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: compile_outlines <source> <output .glsl>\n";
        return 1;
    }
    sourceName = argv[1];
    fs::path output = argv[2];

    std::ifstream in(sourceName, std::ios::binary);
    if (!in) {
        std::cerr << "compile_outlines: cannot read " << sourceName << "\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();

    std::vector<Array> arrays = parse(text.str());
    if (arrays.empty() && errors.empty())
        report(1, "syntax", "no \"array\" described");
    for (const Array& array : arrays)
        check(array);
    if (!errors.empty()) {
        for (const std::string& error : errors)
            std::cerr << error << "\n";
        std::cerr << "compile_outlines: " << errors.size() << " broken rule" << (errors.size() == 1 ? "" : "s") << " in "
                  << sourceName << "\n";
        return 1;
    }

    // Only touch the output when it changes, so that an unchanged outline does
    // not re-embed the shaders.
    std::string generated = glsl(arrays);
    std::ifstream previous(output, std::ios::binary);
    if (previous) {
        std::ostringstream old;
        old << previous.rdbuf();
        if (old.str() == generated)
            return 0;
    }
    previous.close();
    std::ofstream file(output, std::ios::binary);
    file << generated;
    if (!file) {
        std::cerr << "compile_outlines: cannot write " << output.string() << "\n";
        return 1;
    }
    return 0;
}
