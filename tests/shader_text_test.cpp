// Putting a row's text together from its files, and telling compile logs in
// terms of those files.

#include "gpu/shader_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A small shader folder: a row that includes a library file (which includes
// another one) and a file generated elsewhere.
class ShaderText : public testing::Test {
protected:
    fs::path root = fs::temp_directory_path() / ("mirelda-shader-text-" + std::to_string(getpid()));
    fs::path generated = root / "build";

    void SetUp() override
    {
        write("shaders/scenes/row.frag", "#version 130\n"                 // 1
                                         "#include \"lib/include/a.glsl\"\n" // 2
                                         "uniform float iTime;\n"        // 3
                                         "#include \"generated/g.glsl\"\n"   // 4
                                         "void main() {}\n");            // 5
        write("shaders/lib/include/a.glsl", "float a1;\n#include \"b.glsl\"\nfloat a3;\n");
        write("shaders/lib/include/b.glsl", "float b1;\nfloat b2;\n");
        write("build/generated/g.glsl", "float g1;\n");
    }

    void TearDown() override { fs::remove_all(root); }

    void write(const std::string& name, const std::string& text)
    {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name) << text;
    }

    IncludeSearch search() const { return {{root / "shaders", generated}, nullptr}; }
};

TEST_F(ShaderText, IncludedTextIsPastedAndEveryLineKnowsItsFile)
{
    ExpandedText out;
    std::string error;
    ASSERT_TRUE(expandShaderText(root / "shaders/scenes/row.frag", "scenes/row.frag", search(), out, error)) << error;
    EXPECT_EQ(out.text, "#version 130\nfloat a1;\nfloat b1;\nfloat b2;\nfloat a3;\nuniform float iTime;\n"
                        "float g1;\nvoid main() {}\n");
    struct Where {
        int line;
        std::string file;
        int fileLine;
    };
    const Where expected[] = {{1, "scenes/row.frag", 1}, {2, "lib/include/a.glsl", 1}, {3, "lib/include/b.glsl", 1},
                              {4, "lib/include/b.glsl", 2}, {5, "lib/include/a.glsl", 3}, {6, "scenes/row.frag", 3},
                              {7, "generated/g.glsl", 1},  {8, "scenes/row.frag", 5}};
    for (const Where& where : expected) {
        std::string log = "0:" + std::to_string(where.line) + "(4): error: x\n";
        EXPECT_EQ(mapCompileLog(log, out.lines.data(), int(out.lines.size())),
                  where.file + ":" + std::to_string(where.fileLine) + "(4): error: x\n")
            << "line " << where.line;
    }
    EXPECT_EQ(out.files.size(), 4u) << "the row, a, b and g";
}

TEST_F(ShaderText, AMissingOrCyclicIncludeNamesTheFileAndLine)
{
    ExpandedText out;
    std::string error;
    write("shaders/lib/include/b.glsl", "float b1;\n#include \"nowhere.glsl\"\n");
    EXPECT_FALSE(expandShaderText(root / "shaders/scenes/row.frag", "scenes/row.frag", search(), out, error));
    EXPECT_EQ(error, "lib/include/b.glsl:2: included file \"nowhere.glsl\" not found");

    write("shaders/lib/include/b.glsl", "#include \"a.glsl\"\n");
    EXPECT_FALSE(expandShaderText(root / "shaders/scenes/row.frag", "scenes/row.frag", search(), out, error));
    EXPECT_NE(error.find("include cycle"), std::string::npos) << error;

    // A file that is not on disk can come from the program itself.
    write("shaders/lib/include/b.glsl", "float b1;\n");
    fs::remove(generated / "generated/g.glsl");
    IncludeSearch builtIn = search();
    builtIn.builtIn = [](std::string_view name) { return name == "generated/g.glsl" ? "float g2;\n" : nullptr; };
    ASSERT_TRUE(expandShaderText(root / "shaders/scenes/row.frag", "scenes/row.frag", builtIn, out, error)) << error;
    EXPECT_NE(out.text.find("float g2;\n"), std::string::npos);
}

TEST(CompileLog, LocationsOfEveryKnownFormatPointIntoTheFiles)
{
    const SourceLines lines[] = {{1, "scenes/x.frag", 1}, {10, "lib/include/m.glsl", 1}, {20, "scenes/x.frag", 10}};
    const struct {
        const char* log;
        const char* mapped;
    } cases[] = {
        {"0:5(12): error: `a' undeclared\n", "scenes/x.frag:5(12): error: `a' undeclared\n"},
        {"0:12(3): error: b\n0:25(1): warning: c\n", "lib/include/m.glsl:3(3): error: b\nscenes/x.frag:15(1): warning: c\n"},
        {"0(25) : error C0000: syntax error", "scenes/x.frag(15) : error C0000: syntax error"},
        {"ERROR: 0:11: 'x' : undeclared identifier\n", "ERROR: lib/include/m.glsl:2: 'x' : undeclared identifier\n"},
        {"error: unresolved reference\n", "error: unresolved reference\n"},
        {"1:5(2): error: another source string\n", "1:5(2): error: another source string\n"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapCompileLog(c.log, lines, 3), c.mapped) << c.log;
    EXPECT_EQ(mapCompileLog("0:5(1): e\n", nullptr, 0), "0:5(1): e\n") << "no map, no change";
}

TEST(UniformDeclarations, OnlyRealDeclarationsCount)
{
    const struct {
        const char* text;
        const char* name;
        bool declared;
    } cases[] = {
        {"uniform float iTime;", "iTime", true},
        {"uniform vec2 iResolution;\nuniform float iTime;", "iTime", true},
        {"uniform float iFader0, iFader1,iFader2;", "iFader2", true},
        {"uniform float iDial[8];", "iDial", true},
        {"uniform float iTimeScale;", "iTime", false},
        {"// uniform float iTime;\nuniform float iOther;", "iTime", false},
        {"/* uniform float iTime; */", "iTime", false},
        {"float iTime;", "iTime", false},
        {"float nonuniform float iTime;", "iTime", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(declaresUniform(c.text, c.name), c.declared) << c.text;
}

} // namespace
