// Live editing (--shader-dir): the rows come from a copy of shaders/, and a
// row file changed while the show runs is compiled and linked again; a broken
// edit keeps the last good program and prints its log.

#define GL_GLEXT_PROTOTYPES
#include "gpu/shader_reload.h"
#include "gpu/shader_tables.h"
#include "platform/gl.h"
#include "show/frame_pipeline.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

namespace fs = std::filesystem;

const fs::path folder = scratchFolder("live");

using Colour = std::array<unsigned char, 4>;

// A scene of one colour, with the uniforms every scene declares.
std::string flatScene(const char* colour)
{
    return std::string("#version 130\nuniform float iTime;\nuniform vec2 iResolution;\n"
                       "uniform float iFader0, iFader1, iFader2, iFader3, iFader4, iFader5, iFader6, iFader7;\n"
                       "void main()\n{\n    gl_FragColor = vec4(") +
           colour + ", 1.);\n}\n";
}

class LiveEditing : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fs::remove_all(folder);
        fs::copy(MIRELDA_SHADER_DIR, folder, fs::copy_options::recursive);
        std::string error;
        ASSERT_TRUE(readRowsFromFolder(folder.string(), error)) << error;
        createScreenTarget();
    }

    static void TearDownTestSuite() { fs::remove_all(folder); }

    // Writes a row file and lets the show's per-frame check see it.
    static std::string edit(const char* file, const std::string& text)
    {
        std::ofstream(folder / file) << text;
        return check();
    }

    // The show's per-frame check, once its quarter of a second has passed;
    // returns what it printed.
    static std::string check()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        testing::internal::CaptureStdout();
        reloadChangedRows();
        return testing::internal::GetCapturedStdout();
    }

    // The colour the program of `scene` draws at the picture's corner.
    static std::array<unsigned char, 4> sceneColour(int program)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer[0]);
        glUseProgram(programTable[program].handle);
        drawQuad();
        std::array<unsigned char, 4> pixel{};
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        glUseProgram(0);
        return pixel;
    }
};

TEST_F(LiveEditing, RowsComeFromTheFolder)
{
    std::ofstream(folder / "scenes/scale_balls.frag") << flatScene("1., 0., 0.");
    // Not yet compiled: the text read at the start is in the table.
    EXPECT_NE(std::string(shaderTable[44].source).find("colorize_balls"), std::string::npos);
    std::string error;
    ASSERT_TRUE(readRowsFromFolder(folder.string(), error)) << error;
    EXPECT_EQ(std::string(shaderTable[44].source), flatScene("1., 0., 0."));
    linkProgram(programTable[scaleBallsProgram]);
    ASSERT_EQ(programTable[scaleBallsProgram].status, 1) << programTable[scaleBallsProgram].log;
    EXPECT_EQ(sceneColour(scaleBallsProgram), (std::array<unsigned char, 4>{255, 0, 0, 255}));

    EXPECT_FALSE(readRowsFromFolder((folder / "nowhere").string(), error));
    EXPECT_NE(error.find("nowhere"), std::string::npos) << error;
}

TEST_F(LiveEditing, AChangedRowIsUsedByTheNextFrameAndABrokenOneKeepsTheLastGood)
{
    ProgramEntry& scene = programTable[scaleBallsProgram];
    if (scene.status != 1)
        linkProgram(scene);
    const uint32_t before = scene.handle;

    std::string printed = edit("scenes/scale_balls.frag", flatScene("0., 1., 0."));
    EXPECT_NE(printed.find("++++ Row 44 (scenes/scale_balls.frag) reloaded in "), std::string::npos) << printed;
    EXPECT_NE(scene.handle, before);
    EXPECT_EQ(scene.status, 1);
    EXPECT_EQ(sceneColour(scaleBallsProgram), (std::array<unsigned char, 4>{0, 255, 0, 255}));
    const uint32_t good = scene.handle;
    const char* goodText = shaderTable[44].source;

    // Line 3 names something no row declares.
    printed = edit("scenes/scale_balls.frag", "#version 130\nvoid main()\n{ gl_FragColor = vec4(notThere); }\n");
    EXPECT_NE(printed.find("    Compiler Error. Log:\nrow 44 (scenes/scale_balls.frag):\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("scenes/scale_balls.frag:3("), std::string::npos) << printed;
    EXPECT_NE(printed.find("not reloaded: the last good text stays in use"), std::string::npos) << printed;
    EXPECT_EQ(scene.handle, good);
    EXPECT_EQ(shaderTable[44].source, goodText);
    EXPECT_EQ(shaderTable[44].status, 1);
    EXPECT_EQ(sceneColour(scaleBallsProgram), (std::array<unsigned char, 4>{0, 255, 0, 255}));

    // Compiles but does not link: no main.
    printed = edit("scenes/scale_balls.frag", "#version 130\nvoid notMain() {}\n");
    EXPECT_NE(printed.find("    Linker Error. Log:\nprogram 6 (scaleBalls):\n"), std::string::npos) << printed;
    EXPECT_EQ(scene.handle, good);

    // Mended: the next check takes it; unchanged files are left alone.
    printed = edit("scenes/scale_balls.frag", flatScene("0., 0., 1."));
    EXPECT_NE(printed.find("reloaded"), std::string::npos) << printed;
    EXPECT_EQ(sceneColour(scaleBallsProgram), (std::array<unsigned char, 4>{0, 0, 255, 255}));

    // A change to an included file reloads the rows that include it.
    std::ofstream(folder / "scenes/colour.glsl") << "0., 0., 1.\n";
    edit("scenes/scale_balls.frag", flatScene("\n#include \"colour.glsl\"\n"));
    EXPECT_EQ(sceneColour(scaleBallsProgram), (std::array<unsigned char, 4>{0, 0, 255, 255}));
    printed = edit("scenes/colour.glsl", "1., 1., 0.\n");
    EXPECT_NE(printed.find("++++ Row 44 (scenes/scale_balls.frag) reloaded"), std::string::npos) << printed;
    EXPECT_EQ(sceneColour(scaleBallsProgram), (std::array<unsigned char, 4>{255, 255, 0, 255}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    testing::internal::CaptureStdout();
    reloadChangedRows();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(LiveEditing, AUniformTheTableDoesNotBindIsNamedAtLoadingAndAfterEveryReload)
{
    // A show-maker's new uniform, in the scene's own file and then in a file
    // it includes: the row that declares it is the scene's row either way.
    const std::string warning = "    Warning: program 6 (scaleBalls) uses uniform iSpeed of row 44 "
                                "(scenes/scale_balls.frag), which programs.txt does not bind: the show never sets it.\n";
    const std::string head = "#version 130\nuniform float iTime;\nuniform vec2 iResolution;\n"
                             "uniform float iFader0, iFader1, iFader2, iFader3, iFader4, iFader5, iFader6, iFader7;\n";
    std::ofstream(folder / "scenes/scale_balls.frag")
        << head + "uniform float iSpeed;\nvoid main() { gl_FragColor = vec4(fract(iTime * iSpeed)); }\n";
    std::string error;
    ASSERT_TRUE(readRowsFromFolder(folder.string(), error)) << error;
    // Compiled and linked as the loading does it, from the new text.
    shaderTable[44].handle = 0;
    ProgramEntry& scene = programTable[scaleBallsProgram];
    linkProgram(scene);
    ASSERT_EQ(scene.status, 1) << scene.log;
    testing::internal::CaptureStdout();
    printUndeclaredUniforms(scene);
    printUnboundUniforms(scene);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), warning);

    std::ofstream(folder / "scenes/speed.glsl") << "uniform float iSpeed;\n";
    std::string printed = edit("scenes/scale_balls.frag", head + "#include \"speed.glsl\"\n"
                                                                 "void main() { gl_FragColor = vec4(iSpeed); }\n");
    EXPECT_NE(printed.find("++++ Row 44 (scenes/scale_balls.frag) reloaded"), std::string::npos) << printed;
    EXPECT_NE(printed.find(warning), std::string::npos) << printed;

    // Left out again: the next reload says nothing of it.
    printed = edit("scenes/scale_balls.frag", flatScene("0., 1., 1."));
    EXPECT_NE(printed.find("++++ Row 44 (scenes/scale_balls.frag) reloaded"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Warning"), std::string::npos) << printed;
}

const std::string notReloaded = "++++ Row 44 (scenes/scale_balls.frag) not reloaded: ";
const std::string lastGood = "; the last good text stays in use.\n";

// A row file that something else took the place of (a FIFO would block a
// reader until something writes to it) is named for what it is; the last
// good version goes on playing, and the file put back is taken.
TEST_F(LiveEditing, ARowFileThatIsNoRegularFileIsNamedAndTheLastGoodPlaysOn)
{
    ProgramEntry& scene = programTable[scaleBallsProgram];
    std::string printed = edit("scenes/scale_balls.frag", flatScene("0., 1., 0."));
    ASSERT_NE(printed.find("++++ Row 44 (scenes/scale_balls.frag) reloaded in "), std::string::npos) << printed;
    const fs::path row = folder / "scenes/scale_balls.frag";
    std::unique_ptr<FifoGuard> fifo;
    const struct {
        std::string kind;
        std::function<void()> replace;
        const char* nextColour;
        Colour next;
    } cases[] = {
        {"a directory", [&] { fs::create_directory(row); }, "0., 0., 1.", {0, 0, 255, 255}},
        {"a FIFO", [&] { fifo = std::make_unique<FifoGuard>(row); }, "1., 0., 1.", {255, 0, 255, 255}},
    };
    Colour shown = {0, 255, 0, 255};
    for (const auto& c : cases) {
        const uint32_t good = scene.handle;
        fs::remove(row);
        c.replace();
        printed = check();
        EXPECT_EQ(printed, notReloaded + "scenes/scale_balls.frag is " + c.kind + ", not a regular file" + lastGood);
        EXPECT_EQ(scene.handle, good) << c.kind;
        EXPECT_EQ(sceneColour(scaleBallsProgram), shown) << c.kind;
        EXPECT_EQ(check(), "") << c.kind << ": told once";

        fifo.reset();
        fs::remove(row);
        printed = edit("scenes/scale_balls.frag", flatScene(c.nextColour));
        EXPECT_NE(printed.find("++++ Row 44 (scenes/scale_balls.frag) reloaded in "), std::string::npos) << printed;
        shown = c.next;
        EXPECT_EQ(sceneColour(scaleBallsProgram), shown) << c.kind;
    }
}

// An include that went missing is watched for where it was looked for, and
// the includes after it are watched again once the row reads: the row
// reloads when the file comes back and when a later include changes.
TEST_F(LiveEditing, AnIncludeThatWentMissingIsWatchedForAndSoAreTheOnesAfterIt)
{
    std::ofstream(folder / "scenes/red.glsl") << "1.\n";
    std::ofstream(folder / "scenes/green_blue.glsl") << "0., 0.\n";
    // Line 8 includes red.glsl.
    std::string printed =
        edit("scenes/scale_balls.frag", flatScene("\n#include \"red.glsl\"\n,\n#include \"green_blue.glsl\"\n"));
    ASSERT_NE(printed.find("++++ Row 44 (scenes/scale_balls.frag) reloaded in "), std::string::npos) << printed;
    EXPECT_EQ(sceneColour(scaleBallsProgram), (Colour{255, 0, 0, 255}));

    fs::remove(folder / "scenes/red.glsl");
    printed = check();
    EXPECT_EQ(printed, notReloaded + "scenes/scale_balls.frag:8: included file \"red.glsl\" not found" + lastGood);
    EXPECT_EQ(sceneColour(scaleBallsProgram), (Colour{255, 0, 0, 255}));
    EXPECT_EQ(check(), "") << "told once";

    std::ofstream(folder / "scenes/red.glsl") << "0.\n";
    printed = check();
    EXPECT_NE(printed.find("++++ Row 44 (scenes/scale_balls.frag) reloaded in "), std::string::npos) << printed;
    EXPECT_EQ(sceneColour(scaleBallsProgram), (Colour{0, 0, 0, 255}));

    printed = edit("scenes/green_blue.glsl", "1., 0.\n");
    EXPECT_NE(printed.find("++++ Row 44 (scenes/scale_balls.frag) reloaded in "), std::string::npos) << printed;
    EXPECT_EQ(sceneColour(scaleBallsProgram), (Colour{0, 255, 0, 255}));
}

// The GL objects that exist: shaders and programs share their names.
int glObjectCount()
{
    int count = 0;
    for (GLuint name = 1; name < 65536; ++name)
        count += glIsShader(name) || glIsProgram(name);
    return count;
}

// Every reload lets go of what it replaces, and a failed one of all it made:
// after reloads that failed to read, compile or link and ones that took, as
// many GL objects exist as before, and no log is left behind.
TEST_F(LiveEditing, ReloadsLetGoOfWhatTheyReplaceAndOfWhatFailed)
{
    ProgramEntry& scene = programTable[scaleBallsProgram];
    std::string printed = edit("scenes/scale_balls.frag", flatScene("0., 1., 0."));
    ASSERT_NE(printed.find("++++ Row 44 (scenes/scale_balls.frag) reloaded in "), std::string::npos) << printed;
    const int objects = glObjectCount();

    const struct {
        const char* what;
        std::string text;
        bool reloads;
    } edits[] = {
        {"does not compile", "#version 130\nvoid main() { gl_FragColor = vec4(notThere); }\n", false},
        {"does not link", "#version 130\nvoid notMain() {}\n", false},
        {"cannot be read", "#version 130\n#include \"nowhere.glsl\"\n", false},
        {"takes", flatScene("0., 0., 1."), true},
        {"does not compile", "#version 130\nvoid main() { gl_FragColor = vec4(notThere); }\n", false},
        {"takes", flatScene("1., 1., 1."), true},
    };
    for (const auto& e : edits) {
        const uint32_t before = scene.handle;
        printed = edit("scenes/scale_balls.frag", e.text);
        EXPECT_EQ(printed.find("++++ Row 44 (scenes/scale_balls.frag) reloaded in ") != std::string::npos, e.reloads)
            << e.what << ":\n" << printed;
        EXPECT_EQ(scene.handle != before, e.reloads) << e.what;
        EXPECT_EQ(glObjectCount(), objects) << "after an edit that " << e.what;
    }
    EXPECT_EQ(sceneColour(scaleBallsProgram), (Colour{255, 255, 255, 255}));
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "see the leak report above";
#endif
}

} // namespace
