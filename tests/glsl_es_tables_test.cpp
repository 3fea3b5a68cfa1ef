// The shader tables in GLSL ES 3.00 (embed_shaders --es, the browser build's):
// every program's joined text and the synthesizer are checked as GLSL ES 3.00
// fragment shaders by glslangValidator, without a browser. A failure names
// the program, the row of rows.txt and the line in the file it came from.
//
// Built against the ES tables (es/generated/ of the build folder), not the
// desktop's: shaderTable holds one row per program here.

#include "gpu/shader_tables.h"

#include "tests/support/command_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern const char* const sfxSource;
extern const SourceLines sfxSourceLines[];
extern const int sfxSourceLineCount;

namespace {

namespace fs = std::filesystem;

static_assert(shaderCount == programCount, "the GLSL ES tables hold one row per program");

class ScratchFolder : public testing::Test {
public:
    fs::path work = fs::temp_directory_path() / ("mirelda-glsl-es-" + std::to_string(getpid()));

    void SetUp() override
    {
        fs::remove_all(work);
        fs::create_directories(work);
    }
    void TearDown() override { fs::remove_all(work); }
};

// One text to check: a program's row or the synthesizer, with its line map.
struct CheckedText {
    std::string name; // "program 4 (finalOutput)" or "the synthesizer (sfxSource)"
    int program;      // -1 for the synthesizer
    std::string text;
    const SourceLines* lines;
    int lineCount;
};

CheckedText programText(int program)
{
    return {"program " + std::to_string(program) + " (" + programSources[program].name + ")", program,
            shaderTable[program].source, shaderRowLines[program].lines, shaderRowLines[program].count};
}

CheckedText synthesizerText()
{
    return {"the synthesizer (sfxSource)", -1, sfxSource, sfxSourceLines, sfxSourceLineCount};
}

// The row of rows.txt that line `line` of the program's joined text belongs to.
std::string rowOf(int program, int line)
{
    const JoinedRow* found = nullptr;
    for (const JoinedRow& row : joinedRows)
        if (row.program == program && row.firstLine <= line)
            found = &row;
    return found ? "row " + std::to_string(found->row) + " (" + found->file + ")" : "the GLSL ES lead";
}

// glslangValidator's verdict on the text as a GLSL ES 3.00 fragment shader:
// empty when it passes, else each of its lines after the program and the row
// it points into, its location mapped to the file and line it came from:
//   program 4 (finalOutput), row 2 (passes/addwindow.frag): ERROR: passes/addwindow.frag:22: ...
std::string validate(const CheckedText& checked, const fs::path& folder)
{
    const fs::path file = folder / "checked.frag";
    std::ofstream(file) << checked.text;
    const CommandRun result = runCommand("glslangValidator -S frag " + quoted(file));
    if (result.exitCode == 0)
        return {};
    std::string report;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == file.string() || line.empty())
            continue;
        // "ERROR: 0:LINE: ...": which row, then the line in its file.
        const size_t at = line.find("0:");
        int number = 0;
        report += checked.name;
        if (at != std::string::npos && std::sscanf(line.c_str() + at, "0:%d:", &number) == 1 && checked.program >= 0)
            report += ", " + rowOf(checked.program, number);
        report += ": " + mapCompileLog(line, checked.lines, checked.lineCount) + "\n";
    }
    return report;
}

class GlslEsTables : public ScratchFolder {};

TEST_F(GlslEsTables, EveryProgramAndTheSynthesizerAreValidFragmentShaders)
{
    ASSERT_EQ(runCommand("glslangValidator --version").exitCode, 0) << "glslangValidator (Debian's glslang-tools) is missing";
    for (int program = 0; program < programCount; ++program)
        EXPECT_EQ(validate(programText(program), work), "");
    EXPECT_EQ(validate(synthesizerText(), work), "");
}

// A broken line in a row's own text, in text a row includes, in a row after
// the first and in the synthesizer: the report points at that file and line.
TEST_F(GlslEsTables, AFailureNamesTheProgramTheRowAndTheLineInItsFile)
{
    struct Case {
        int program;       // -1: the synthesizer
        const char* row;   // the row's file, which holds the line or includes it
        const char* file;  // where the line is
        int fileLine;
        const char* named; // what the report names before file:line
    };
    const Case cases[] = {
        {finalOutputProgram, "passes/final_output.frag", "passes/final_output.frag", 40,
         "program 4 (finalOutput), row 42 (passes/final_output.frag)"},
        {finalOutputProgram, "passes/addwindow.frag", "passes/addwindow.frag", 22,
         "program 4 (finalOutput), row 2 (passes/addwindow.frag)"},
        {scaleBallsProgram, "scenes/scale_balls.frag", "lib/include/mfnoise.glsl", 9,
         "program 6 (scaleBalls), row 44 (scenes/scale_balls.frag)"},
        {loadingBarProgram, "lib/lfnoise.frag", "lib/include/lfnoise.glsl", 7,
         "program 0 (loadingBar), row 27 (lib/lfnoise.frag)"},
        {-1, "synth/synth.frag", "synth/drums.glsl", 20, "the synthesizer (sfxSource)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.file) + ":" + std::to_string(test.fileLine));
        CheckedText checked = test.program < 0 ? synthesizerText() : programText(test.program);
        // The joined line that holds the file's line, inside the row's stretch of text.
        int first = 0, end = 1 << 30;
        for (size_t k = 0; k < std::size(joinedRows); ++k)
            if (joinedRows[k].program == test.program && std::string(joinedRows[k].file) == test.row) {
                first = joinedRows[k].firstLine;
                if (k + 1 < std::size(joinedRows) && joinedRows[k + 1].program == test.program)
                    end = joinedRows[k + 1].firstLine;
            }
        int line = 0;
        for (int k = 0; k < checked.lineCount; ++k) {
            const SourceLines& stretch = checked.lines[k];
            const int candidate = stretch.firstLine + test.fileLine - stretch.fileLine;
            const int next = k + 1 < checked.lineCount ? checked.lines[k + 1].firstLine : 1 << 30;
            if (std::string(stretch.file) == test.file && test.fileLine >= stretch.fileLine && candidate < next &&
                candidate >= first && candidate < end && line == 0)
                line = candidate;
        }
        ASSERT_GT(line, 0);
        std::string text = checked.text;
        size_t at = 0;
        for (int k = 1; k < line; ++k)
            at = text.find('\n', at) + 1;
        text.replace(at, text.find('\n', at) - at, "#error this line is broken");
        checked.text = text;

        const std::string report = validate(checked, work);
        const std::string expected = std::string(test.named) + ": ERROR: " + test.file + ":" +
                                     std::to_string(test.fileLine) + ": '#error' : this line is broken";
        EXPECT_NE(report.find(expected), std::string::npos) << report;
    }
}

// The layers above the platform build on the ES tables unchanged: every
// unit that reads the tables compiles against them.
TEST(GlslEsTablesHost, UnitsThatReadTheTablesCompileAgainstThem)
{
    std::string command = std::string(MIRELDA_CXX) + " -std=c++20 -fsyntax-only -I'" MIRELDA_BINARY_DIR "/es' -I'" +
                          MIRELDA_SOURCE_DIR + "'";
    for (const char* unit : {"gpu/shader_reload.cpp", "gpu/shader_tables.cpp", "audio/playback.cpp",
                             "audio/soundtrack.cpp", "show/frame_pipeline.cpp", "show/loading_sequence.cpp",
                             "show/main.cpp", "show/program_check.cpp"})
        command += std::string(" '") + MIRELDA_SOURCE_DIR + "/" + unit + "'";
    const CommandRun result = runCommand(command);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Rows of one program share their file-scope variables by name (one
// variable, as on the desktop's linker); joined into one text, a later row's
// declaration is dropped. When the rows disagree on one, the tables cannot be
// joined (nor linked on the desktop): the build stops and names both places.
class GlslEsJoin : public ScratchFolder {};

TEST_F(GlslEsJoin, RowsThatDisagreeOnASharedVariableStopTheBuild)
{
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        const char* message;
    };
    const Case cases[] = {
        {"another initializer", "const vec3 c = vec3(1., 0., -1.);", "const vec3 c = vec3(1., 0., 1.);",
         "passes/addwindow.frag:12: row \"addwindow\" declares c as \"const vec3 c = vec3(1., 0., 1.)\", an "
         "earlier row of the same program (passes/text_overlay.frag:13) as \"const vec3 c = vec3(1., 0., -1.)\""},
        {"another type", "uniform vec2 iResolution;", "uniform vec3 iResolution;",
         "passes/addwindow.frag:6: row \"addwindow\" declares iResolution as \"uniform vec3 iResolution\", an "
         "earlier row of the same program (passes/text_overlay.frag:8) as \"uniform vec2 iResolution\""},
        {"one shared among new ones", "const vec3 c = vec3(1., 0., -1.);",
         "const vec3 c = vec3(1., 0., -1.), d = vec3(0.);",
         "passes/addwindow.frag:12: row \"addwindow\" declares globals of which only some an earlier row of the same "
         "program declares; declare them one by one"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const fs::path shaders = work / "shaders";
        fs::remove_all(shaders);
        fs::copy(MIRELDA_SOURCE_DIR "/shaders", shaders, fs::copy_options::recursive);
        std::string row = readText(shaders / "passes/addwindow.frag");
        const size_t at = row.find(test.from);
        ASSERT_NE(at, std::string::npos);
        row.replace(at, std::string(test.from).size(), test.to);
        std::ofstream(shaders / "passes/addwindow.frag") << row;

        const CommandRun result =
            runCommand(std::string(EMBED_SHADERS) + " --es " + quoted(shaders) + " " + quoted(shaders / "rows.txt") + " " +
                quoted(shaders / "programs.txt") + " " + quoted(work / "rows.cpp") + " " + quoted(work / "tables.h") +
                " '" MIRELDA_BINARY_DIR "'");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.output.find(test.message), std::string::npos) << result.output;
    }
}

} // namespace
