/*
 * Checks the generated shader and program tables and the helpers that compile, link and report on
 * them. compileShader and linkProgram write handle, status, log and uniform locations back into
 * entries of the global shaderTable and programTable. linkProgram compiles only rows whose handle
 * is still zero, so a row shared by several programs is compiled once and later links reuse it.
 * These tables are shared by every test, so tests that swap a row's source or a program's bindings
 * copy the entry first, restore it afterwards and relink. The dump and print helpers write to
 * stdout, which is captured with gtest's CaptureStdout and compared as exact text.
 */
#define GL_GLEXT_PROTOTYPES
#include "gpu/shader_tables.h"
#include "platform/gl.h"
#include "platform/gl_entry_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The first line of a row that is not a comment or blank.
std::string firstDirective(const char* source)
{
    // Walks the source one line at a time and strips only leading spaces, tabs and carriage
    // returns, so a trailing carriage return stays on the result; for "  // x\n\n  #version 130\n"
    // it returns "#version 130", and it returns an empty string when every line is blank or a
    // comment.
    std::string text = source;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // A last line with no newline runs to the end of the text, and the position then jumps to
        // the end so the loop stops.
        at = end == std::string::npos ? text.size() : end + 1;
        size_t start = line.find_first_not_of(" \t\r");
        // compare with a length of 2 also matches a line that is only "//", and a single "/" does
        // not count as a comment.
        if (start == std::string::npos || line.compare(start, 2, "//") == 0)
            continue;
        return line.substr(start);
    }
    return {};
}

TEST(ShaderTables, EntryPointsAreLoadedInOrder)
{
    // Names are compared by index, so this list fixes the loading order as well as the set of
    // names.
    const char* expected[] = {"glGetProgramiv", "glGetProgramInfoLog", "glGetShaderiv", "glGetShaderInfoLog",
                              "glCreateShader", "glCreateProgram", "glShaderSource", "glCompileShader",
                              "glAttachShader", "glLinkProgram", "glUseProgram", "glGetUniformLocation",
                              "glUniform2f", "glUniform1f", "glGenFramebuffers", "glBindFramebuffer",
                              "glFramebufferTexture2D", "glActiveTexture", "glUniform1i", "glGetActiveUniform"};
    // ASSERT rather than EXPECT, so the loop below never reads past the 20 expected names.
    ASSERT_EQ(glEntryPointCount, 20);
    for (int i = 0; i < glEntryPointCount; ++i)
        EXPECT_STREQ(glEntryPointNames[i], expected[i]) << i;
    // Spot-checks the first, a middle and the last entry point in the loaded struct.
    EXPECT_NE(gl.glGetProgramiv, nullptr);
    EXPECT_NE(gl.glUniform1i, nullptr);
    EXPECT_NE(gl.glGetActiveUniform, nullptr);
}

TEST(ShaderTables, RowsAreFragmentShadersWithTheirVersionLines)
{
    // These rows must contain no "#version" anywhere; every other row must have "#version 130" as
    // its first line that is neither blank nor a comment.
    const std::set<int> withoutVersion = {0, 26, 29, 32, 35, 36, 37};
    for (int row = 0; row < shaderCount; ++row) {
        const ShaderEntry& entry = shaderTable[row];
        EXPECT_EQ(entry.type, uint32_t(GL_FRAGMENT_SHADER)) << row;
        ASSERT_NE(entry.source, nullptr) << row;
        std::string first = firstDirective(entry.source);
        if (withoutVersion.count(row))
            EXPECT_EQ(std::strstr(entry.source, "#version"), nullptr) << "row " << row << " has no version line";
        else
            EXPECT_EQ(first, "#version 130") << "row " << row;
    }
}

TEST(ShaderTables, ProgramsAttachTheirRowsAndBindTheirUniformsInOrder)
{
    const std::vector<std::string> faders = {"iFader0", "iFader1", "iFader2", "iFader3",
                                             "iFader4", "iFader5", "iFader6", "iFader7"};
    // Takes head by value and returns it with tail appended, so each call builds a fresh list and
    // leaves the shared fader and dial lists unchanged.
    auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const std::vector<std::string> dials = {"iDial0", "iDial1", "iDial2", "iDial3",
                                            "iDial4", "iDial5", "iDial6", "iDial7"};
    struct Expected {
        std::vector<int> rows;
        std::vector<std::string> uniforms;
    };
    // The show's programs come first; a scene added to the show adds programs after them.
    const Expected expected[] = {
        {{38, 30, 27, 35, 21, 6, 37, 0, 16}, {"iResolution", "iProgress"}},
        {{39, 34, 28, 6, 32, 36, 0, 5, 29}, with({"iTime", "iResolution"}, faders)},
        {{40, 34, 28, 30, 27, 33, 31, 4, 7, 16, 19, 8, 36, 12, 23, 11, 35, 14, 24, 2, 25},
         {"iFontWidth", "iTime", "iResolution", "iChannel0", "iFont", "iFSAA"}},
        {{41, 34, 28}, {"iFSAA", "iResolution", "iChannel0", "iTime"}},
        {{42, 30, 27, 33, 31, 4, 7, 16, 19, 8, 36, 12, 23, 11, 35, 14, 24, 2, 1},
         with(with({"iFontWidth", "iTime", "iResolution", "iChannel0", "iFont", "iShowDebugInfo"}, faders), dials)},
        {{43, 34, 28}, with({"iResolution", "iTime"}, faders)},
        {{44, 34, 28}, with({"iResolution", "iTime"}, faders)},
        {{45, 34, 28, 26}, with({"iResolution", "iTime"}, faders)},
        {{46, 34, 28, 26}, with({"iResolution", "iTime"}, faders)},
        {{47, 34, 28, 26, 3, 10, 9, 13, 15, 17, 18, 20, 22}, with({"iResolution", "iTime"}, faders)},
    };
    // Only a lower bound, so programs added after the show's ten do not fail this test.
    ASSERT_GE(programCount, int(std::size(expected)));
    for (int p = 0; p < int(std::size(expected)); ++p) {
        const ProgramEntry& entry = programTable[p];
        // Rows are compared as an ordered list, so attach order matters; in the expected table the
        // first row of program p is 38 + p.
        std::vector<int> rows(entry.shaderRows, entry.shaderRows + entry.shaderCount);
        EXPECT_EQ(rows, expected[p].rows) << "program " << p;
        std::vector<std::string> names;
        for (int i = 0; i < entry.uniformCount; ++i)
            names.push_back(entry.uniforms[i].name);
        EXPECT_EQ(names, expected[p].uniforms) << "program " << p;
    }
    // The final pass binds 6 named uniforms plus 8 faders plus 8 dials, so 6 + 8 + 8 = 22.
    EXPECT_EQ(programTable[4].uniformCount, 22);
}

TEST(ShaderTables, EveryRowCompilesOnceAndEveryProgramLinks)
{
    // Every row is used by at least one program, so linking them all leaves every row compiled.
    for (ProgramEntry& program : programTable)
        linkProgram(program);
    std::vector<uint32_t> handles;
    for (int row = 0; row < shaderCount; ++row) {
        // A status of 1 means success; on failure the row's compile log is printed with the
        // message.
        EXPECT_EQ(shaderTable[row].status, 1) << "row " << row << ":\n" << (shaderTable[row].log ? shaderTable[row].log : "");
        EXPECT_NE(shaderTable[row].handle, 0u) << row;
        handles.push_back(shaderTable[row].handle);
    }
    for (int p = 0; p < programCount; ++p)
        EXPECT_EQ(programTable[p].status, 1) << "program " << p << ":\n" << (programTable[p].log ? programTable[p].log : "");

    // Rows 28 and 34 are attached to eight programs but exist as one object each.
    for (ProgramEntry& program : programTable)
        linkProgram(program);
    // The second round of links must keep every row's handle unchanged, which shows a row with a
    // handle is not compiled again.
    for (int row = 0; row < shaderCount; ++row)
        EXPECT_EQ(shaderTable[row].handle, handles[size_t(row)]) << "row " << row << " was compiled again";
    // Each of these programs attaches rows 28 and 34 in the expected table.
    for (int p : {1, 3, 5, 6, 7, 8, 9}) {
        GLuint attached[32];
        GLsizei count = 0;
        glGetAttachedShaders(programTable[p].handle, 32, &count, attached);
        // After two links the program must have exactly as many attachments as rows, so a reused
        // row is not attached twice.
        EXPECT_EQ(count, programTable[p].shaderCount);
        EXPECT_NE(std::find(attached, attached + count, shaderTable[34].handle), attached + count);
        EXPECT_NE(std::find(attached, attached + count, shaderTable[28].handle), attached + count);
    }
}

TEST(ShaderTables, LinkingAgainMakesANewProgramAndOverwritesItsLocations)
{
    ProgramEntry& bar = programTable[0];
    linkProgram(bar);
    const uint32_t first = bar.handle;
    // The locations are set to a value no lookup returns, so the checks below prove that linking
    // wrote them again.
    bar.uniforms[0].location = 1234;
    bar.uniforms[1].location = 1234;
    linkProgram(bar);
    // Linking again creates a new program object rather than relinking the old one.
    EXPECT_NE(bar.handle, first);
    EXPECT_EQ(bar.status, 1);
    EXPECT_EQ(bar.uniforms[0].location, glGetUniformLocation(bar.handle, "iResolution"));
    EXPECT_EQ(bar.uniforms[1].location, glGetUniformLocation(bar.handle, "iProgress"));
    // The earlier object is not deleted when it is replaced.
    EXPECT_TRUE(glIsProgram(first)) << "the earlier object stays alive";
}

TEST(ShaderTables, AFailedRowKeepsItsObjectAndFirstLog)
{
    // A zero handle marks the row as not yet compiled; the source uses an undeclared name so that
    // compilation fails.
    ShaderEntry broken = {0, GL_FRAGMENT_SHADER, "#version 130\nvoid main() { undeclared = 1.; }\n", 0, 0, nullptr};
    compileShader(broken);
    ASSERT_NE(broken.handle, 0u);
    EXPECT_NE(broken.status, 1);
    ASSERT_NE(broken.log, nullptr);
    EXPECT_GT(broken.logLength, 0);
    EXPECT_NE(std::string(broken.log).find("undeclared"), std::string::npos) << broken.log;

    // The handle and log pointer are kept so the second call can be shown to leave them untouched.
    const uint32_t handle = broken.handle;
    char* log = broken.log;
    // Even with a valid source the row stays failed, because it already has a handle and is not
    // compiled again.
    broken.source = "#version 130\nvoid main() { gl_FragColor = vec4(1.); }\n";
    compileShader(broken);
    EXPECT_EQ(broken.handle, handle) << "a row is never compiled again";
    EXPECT_EQ(broken.log, log);
    EXPECT_NE(broken.status, 1);
    std::free(broken.log);
}

TEST(ShaderTables, AFailedLinkKeepsItsLogAndLooksUpLocations)
{
    // Row 0 alone has no main function, so the program cannot link.
    static const uint16_t rows[] = {0};
    static UniformBinding uniforms[] = {{7, "iTime"}};
    ProgramEntry entry = {0, 1, 1, rows, uniforms, 0, 0, nullptr};
    linkProgram(entry);
    EXPECT_NE(entry.handle, 0u);
    EXPECT_NE(entry.status, 1);
    ASSERT_NE(entry.log, nullptr);
    EXPECT_GT(std::strlen(entry.log), 0u);
    // The stale location 7 is replaced by -1: uniform lookups run even after a failed link, and GL
    // returns -1 for an unlinked program.
    EXPECT_EQ(uniforms[0].location, -1);
    std::free(entry.log);
}

TEST(ShaderTables, DumpLogsPrintTheirMessages)
{
    // Row 30 belongs to the show and compiles cleanly, so its dump prints the success message.
    compileShader(shaderTable[30]);
    const uint32_t good = shaderTable[30].handle;
    testing::internal::CaptureStdout();
    dumpShaderLog(good);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "    Debugging shader with handle " + std::to_string(good) + ".\n    Shader compilation successful.\n");

    // Calls an undeclared function, so compilation fails and the dump prints the log length and
    // messages.
    ShaderEntry broken = {0, GL_FRAGMENT_SHADER, "#version 130\nvoid main() { nope(); }\n", 0, 0, nullptr};
    compileShader(broken);
    testing::internal::CaptureStdout();
    dumpShaderLog(broken.handle);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "    Debugging shader with handle " + std::to_string(broken.handle) + ".\n    FAILED.\n    Log length: " +
                  std::to_string(broken.logLength) + "\n    Error messages:\n" + broken.log + "\n");

    linkProgram(programTable[3]);
    testing::internal::CaptureStdout();
    dumpProgramLog(programTable[3].handle);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "    Debugging program with handle " +
                                                          std::to_string(programTable[3].handle) +
                                                          ".\n    Program linking successful.\n");

    static const uint16_t rows[] = {0};
    // Same single row with no main function, and no uniforms, so linking fails.
    ProgramEntry unlinked = {0, 1, 0, rows, nullptr, 0, 0, nullptr};
    linkProgram(unlinked);
    testing::internal::CaptureStdout();
    dumpProgramLog(unlinked.handle);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "    Debugging program with handle " + std::to_string(unlinked.handle) + ".\n    FAILED.\n    Log length: " +
                  std::to_string(unlinked.logLength) + "\n    Error messages:\n" + unlinked.log + "\n");
    // Only the locally built entries' logs are freed here; the tables keep theirs.
    std::free(broken.log);
    std::free(unlinked.log);
}

TEST(ShaderTables, AUniformNoRowDeclaresIsReportedAndDeliberateUnusedOnesAreNot)
{
    // Links everything first so each program's locations are current before checking its bindings.
    for (ProgramEntry& program : programTable)
        linkProgram(program);
    testing::internal::CaptureStdout();
    for (const ProgramEntry& program : programTable)
        printUndeclaredUniforms(program);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "")
        << "iFSAA of the post-process pass, iDial0..7 of the final pass and the scenes' faders are declared";

    // A misspelt binding of a scene: declared nowhere, so it is reported; a
    // fader is declared but unused, so it is not.
    ProgramEntry& scene = programTable[scaleBallsProgram];
    // The real bindings and count are saved so the scene can be restored and relinked below.
    UniformBinding* const uniforms = scene.uniforms;
    const uint8_t count = scene.uniformCount;
    // iTme is declared by none of the scene's rows, so it is reported; iFader3 is declared though
    // unused, so it is not.
    UniformBinding misspelt[] = {{-1, "iResolution"}, {-1, "iTme"}, {-1, "iFader3"}};
    scene.uniforms = misspelt;
    scene.uniformCount = 3;
    linkProgram(scene);
    testing::internal::CaptureStdout();
    printUndeclaredUniforms(scene);
    const std::string printed = testing::internal::GetCapturedStdout();
    scene.uniforms = uniforms;
    scene.uniformCount = count;
    linkProgram(scene);
    // The warning names the program by index and name, here 6 and scaleBalls.
    EXPECT_EQ(printed, "    Warning: program 6 (scaleBalls) sets uniform iTme, which none of its rows declares.\n");
}

TEST(ShaderTables, AUniformAProgramUsesButDoesNotBindIsNamedWithItsRow)
{
    for (ProgramEntry& program : programTable)
        linkProgram(program);
    testing::internal::CaptureStdout();
    for (const ProgramEntry& program : programTable)
        printUnboundUniforms(program);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "")
        << "the show's programs bind every uniform they use (the loading bar's dsmoothvoronoi row declares iTime "
           "and iFader0 without using them)";

    // The scene "Scale Balls" with other text in its main row.
    const std::string head = "#version 130\nuniform float iTime;\nuniform vec2 iResolution;\n"
                             "uniform float iFader0, iFader1, iFader2, iFader3, iFader4, iFader5, iFader6, iFader7;\n";
    // Each reported uniform yields one full line built from this prefix, the name and the row
    // suffix.
    const std::string warning = "    Warning: program 6 (scaleBalls) uses uniform ";
    const std::string ofTheRow = " of row 44 (scenes/scale_balls.frag), which programs.txt does not bind: the show "
                                 "never sets it.\n";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> named;
    };
    // Arrays and structs are reported once under their declared name, not per element or member,
    // and gl_ built-in state is never reported.
    const Case cases[] = {
        {"every uniform bound", head + "void main() { gl_FragColor = vec4(iTime, iResolution, iFader7); }\n", {}},
        {"a new uniform the row uses",
         head + "uniform float iSpeed;\nvoid main() { gl_FragColor = vec4(iTime * iSpeed); }\n",
         {"iSpeed"}},
        {"a new uniform declared but unused", head + "uniform float iSpeed;\nvoid main() { gl_FragColor = vec4(0.); }\n",
         {}},
        {"an array and a struct, each named once as declared",
         head + "uniform vec3 iPalette[4];\nstruct Light { vec3 colour; float power; };\nuniform Light iLight;\n"
                "void main() { gl_FragColor = vec4(iPalette[0] + iPalette[3] + iLight.colour * iLight.power, 1.); }\n",
         {"iPalette", "iLight"}},
        {"the driver's own state",
         head + "void main() { gl_FragColor = gl_ModelViewProjectionMatrix[0] + vec4(gl_DepthRange.far); }\n", {}},
    };
    ShaderEntry& row = shaderTable[44];
    // A copy of the whole entry, so its source, handle and log can be put back after the cases
    // run.
    const ShaderEntry kept = row;
    ProgramEntry& scene = programTable[scaleBallsProgram];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the handle forces a fresh compile of the case's text, and clearing the log
        // keeps an earlier log from showing up in a failure message.
        row.handle = 0;
        row.source = c.text.c_str();
        row.log = nullptr;
        linkProgram(scene);
        ASSERT_EQ(scene.status, 1) << (row.log ? row.log : "") << (scene.log ? scene.log : "");
        testing::internal::CaptureStdout();
        printUnboundUniforms(scene);
        const std::string printed = testing::internal::GetCapturedStdout();
        std::string expected;
        for (const std::string& name : c.named) {
            // Each expected line must appear, and the size check below rules out extra lines, but
            // their order is not checked.
            EXPECT_NE(printed.find(warning + name + ofTheRow), std::string::npos) << name << " in\n" << printed;
            expected += warning + name + ofTheRow;
        }
        EXPECT_EQ(printed.size(), expected.size()) << printed;
    }
    // Restoring the row and relinking returns the scene to the show's own text for later tests.
    row = kept;
    linkProgram(scene);
    EXPECT_EQ(scene.status, 1);
}

TEST(ShaderTables, ACompileLogNamesTheRowAndPointsIntoItsFiles)
{
    // Row 44 with an error on line 87 of its own file: the text the compiler
    // sees has the included library text before that line.
    ShaderEntry& row = shaderTable[44];
    const ShaderEntry kept = row;
    std::string text = row.source;
    const RowLineMap& lines = shaderRowLines[44];
    int textLine = 0;
    for (int k = 0; k < lines.count; ++k)
        if (std::string(lines.lines[k].file) == "scenes/scale_balls.frag" && lines.lines[k].fileLine <= 87)
            textLine = lines.lines[k].firstLine + (87 - lines.lines[k].fileLine);
    ASSERT_GT(textLine, 87) << "the includes come before line 87";
    size_t at = 0;
    // Skipping textLine - 1 newlines leaves at at the start of text line textLine, counted from 1.
    for (int k = 1; k < textLine; ++k)
        at = text.find('\n', at) + 1;
    text.insert(at, "float broken = notDeclaredAnywhere;\n");
    row.source = text.c_str();
    row.handle = 0;
    row.log = nullptr;
    compileShader(row);
    // The log is copied before it is freed and the row restored, since the checks below run
    // afterwards.
    const std::string log = row.log ? row.log : "";
    std::free(row.log);
    row = kept;
    // rfind from position 0 is a prefix test, so the log must begin with the row's header, and the
    // errors must then be reported as file:line.
    EXPECT_EQ(log.rfind("row 44 (scenes/scale_balls.frag):\n", 0), 0u) << log;
    EXPECT_NE(log.find("scenes/scale_balls.frag:87("), std::string::npos) << log;
    EXPECT_NE(log.find("notDeclaredAnywhere"), std::string::npos) << log;
}

} // namespace
