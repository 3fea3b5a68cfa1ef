// The outline compiler (tools/compile_outlines.cpp), run on small sources: a
// good source becomes the expected GLSL arrays, and every broken rule is
// refused with its file, line and rule.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;
    std::string messages; // standard error
    std::string output;   // the generated file, empty when none was written
};

ToolRun compileOutline(const std::string& source)
{
    const fs::path dir = fs::temp_directory_path() / ("outline_tool_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path input = dir / "outline.txt", output = dir / "outline.glsl", errors = dir / "errors.txt";
    fs::remove(output);
    std::ofstream(input) << source;

    ToolRun run;
    const std::string command = std::string(MIRELDA_COMPILE_OUTLINES) + " " + input.string() + " " +
                                output.string() + " 2> " + errors.string();
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ostringstream text;
    text << std::ifstream(errors).rdbuf();
    run.messages = text.str();
    if (fs::exists(output)) {
        std::ostringstream glsl;
        glsl << std::ifstream(output).rdbuf();
        run.output = glsl.str();
    }
    fs::remove_all(dir);
    return run;
}

// A valid source of two arrays: a slanted triangle in a square frame (with the
// rules of the scene lettering), and an axis-aligned rectangle with vertical sides.
const char* const goodSource = R"(# two arrays
array shape count nshape
loops 4 3
bounds -0.5 0.5 -0.145 0.145
decimals 3
forbid vertical
forbid zero-length
horizontal 3
begins -0.400 -0.100 0.400 -0.100
loop frame
   -0.400 -0.100
    0.400 -0.100
    0.410  0.100
   -0.410  0.100
loop hole
   -0.100 -0.050
    0.100 -0.050
    0.001  0.050

array box
loops 4
require axis-aligned
loop
   -0.5 -0.1
    0.5 -0.1
    0.5  0.1
   -0.5  0.1
)";

TEST(OutlineTool, WritesEachArrayWithItsLoopsClosed)
{
    ToolRun run = compileOutline(goodSource);
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_EQ(run.messages, "");
    const std::string expected = R"(
// shape: 7 segments (x1, y1, x2, y2) in 2 closed loops.
const int nshape = 28;
const float shape[nshape] = float[nshape](
    // frame
    -0.400, -0.100, 0.400, -0.100,
    0.400, -0.100, 0.410, 0.100,
    0.410, 0.100, -0.410, 0.100,
    -0.410, 0.100, -0.400, -0.100,
    // hole
    -0.100, -0.050, 0.100, -0.050,
    0.100, -0.050, 0.001, 0.050,
    0.001, 0.050, -0.100, -0.050
);

// box: 4 segments (x1, y1, x2, y2) in 1 closed loops.
const float box[16] = float[16](
    -0.5, -0.1, 0.5, -0.1,
    0.5, -0.1, 0.5, 0.1,
    0.5, 0.1, -0.5, 0.1,
    -0.5, 0.1, -0.5, -0.1
);
)";
    const size_t body = run.output.find('\n');
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(run.output.substr(body + 1), expected);
}

// Each case breaks one rule of the good source; the message must name the
// line that breaks it and the rule.
struct BadCase {
    const char* name;
    std::string from, to; // the replacement that breaks the source
    std::string message;  // expected within the messages
};

TEST(OutlineTool, RefusesABrokenRuleWithFileLineAndRule)
{
    const std::vector<BadCase> cases = {
        {"loop size", "loops 4 3\n", "loops 4 4\n", "outline.txt:15: loops: loop 2 (hole) has 3 segments, expected 4"},
        {"loop count", "loops 4 3\n", "loops 4 3 3\n", "outline.txt:3: loops: array shape has 2 loops, expected 3"},
        {"bounds", "    0.410  0.100", "    0.410  0.150",
         "outline.txt:13: bounds: point (0.41, 0.15) lies outside x in [-0.5, 0.5], y in [-0.145, 0.145]"},
        {"decimals", "    0.001  0.050", "    0.001  0.05", "outline.txt:18: decimals: \"0.05\" has 2 decimals, expected 3"},
        {"vertical", "    0.410  0.100", "    0.400  0.100",
         "outline.txt:12: vertical: segment (0.4, -0.1)-(0.4, 0.1) of loop 1 (frame) is vertical"},
        {"zero length", "    0.001  0.050", "    0.100 -0.050",
         "outline.txt:17: zero-length: segment (0.1, -0.05)-(0.1, -0.05) of loop 2 (hole) has zero length"},
        {"horizontal count", "horizontal 3", "horizontal 2", "outline.txt:8: horizontal: array shape has 3 horizontal segments, expected 2"},
        {"leading segment", "begins -0.400 -0.100 0.400 -0.100", "begins -0.400 -0.100 0.400 -0.101",
         "outline.txt:9: begins: segment 1 of array shape is (-0.4, -0.1)-(0.4, -0.1), expected (-0.4, -0.1)-(0.4, -0.101)"},
        {"axis-aligned", "    0.5  0.1\n", "    0.4  0.2\n",
         "outline.txt:25: axis-aligned: segment (0.5, -0.1)-(0.4, 0.2) of loop 1 is neither horizontal nor vertical"},
        {"malformed number", "   -0.100 -0.050", "   -0.1.0 -0.050", "outline.txt:16: syntax: \"-0.1.0\" is not a number"},
        {"unknown rule", "forbid vertical", "forbid diagonal", "outline.txt:6: syntax: unknown rule \"forbid diagonal\""},
        {"point outside a loop", "loop frame\n", "", "outline.txt:10: syntax: a point before the first \"loop\" of array shape"},
        {"missing loop sizes", "loops 4\n", "", "outline.txt:20: loops: array box states no \"loops\""},
    };
    for (const BadCase& bad : cases) {
        SCOPED_TRACE(bad.name);
        std::string source = goodSource;
        const size_t at = source.find(bad.from);
        ASSERT_NE(at, std::string::npos);
        source.replace(at, bad.from.size(), bad.to);
        ToolRun run = compileOutline(source);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.messages.find(bad.message), std::string::npos) << run.messages;
        EXPECT_EQ(run.output, "") << "nothing is written for a broken outline";
    }
}

TEST(OutlineTool, TheSceneLetteringPassesItsRules)
{
    std::ostringstream text;
    text << std::ifstream(MIRELDA_LETTERING_SOURCE).rdbuf();
    ASSERT_FALSE(text.str().empty());
    ToolRun run = compileOutline(text.str());
    EXPECT_EQ(run.status, 0) << run.messages;
    EXPECT_NE(run.output.find("const int npts = 336;"), std::string::npos);
}

} // namespace

// "emit loop-boxes" adds the loop count, each loop's end in the array and its
// bounding box, the extremes written as the source writes them; a shader skips
// loops by these boxes, so a box that misses a corner would change pictures.
TEST(OutlineTool, WritesLoopBoxesOnRequest)
{
    const std::string source = R"(array shape
loops 3 4
emit loop-boxes
loop
    0.10 -0.20
    0.30  0.05
   -0.15  0.00
loop
   -0.40 -0.10
   -0.35 -0.12
   -0.30  0.10
   -0.45  0.125
)";
    ToolRun run = compileOutline(source);
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_NE(run.output.find("const int shape_loops = 2;\n"
                              "const int shape_ends[2] = int[2](12, 28);\n"
                              "const vec4 shape_boxes[2] = vec4[2](\n"
                              "    vec4(-0.15, -0.20, 0.30, 0.05),\n"
                              "    vec4(-0.45, -0.12, -0.30, 0.125)\n"
                              ");\n"),
              std::string::npos)
        << run.output;

    // Without the statement the output has no loop tables.
    std::string plain = source;
    plain.erase(plain.find("emit loop-boxes\n"), 16);
    run = compileOutline(plain);
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_EQ(run.output.find("shape_loops"), std::string::npos);

    // An unknown output is refused with its line.
    std::string unknown = source;
    unknown.replace(unknown.find("loop-boxes"), 10, "loop-sizes");
    run = compileOutline(unknown);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.messages.find("outline.txt:3: syntax: unknown output \"loop-sizes\""), std::string::npos) << run.messages;
}
