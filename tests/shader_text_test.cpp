// Putting a row's text together from its files, and telling compile logs in
// terms of those files.

#include "gpu/shader_text.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs `run` in a child process and returns what it returns. The child has
// 1 GiB of address space (unless a sanitizer, which reserves far more, is
// built in): code that reads without end, from /dev/zero say, fails the case
// instead of filling the memory of the machine.
std::string inChild(const std::function<std::string()>& run)
{
    // A pipe carries the child's result back: the child writes into ends[1] and the parent reads
    // from ends[0].
    int ends[2];
    if (pipe(ends) != 0)
        return "no pipe";
    // After fork both processes hold both ends of the pipe, and each closes the end it does not
    // use.
    const pid_t child = fork();
    if (child == 0) {
        // The child never reads, so it closes its read end at once.
        close(ends[0]);
#ifndef __SANITIZE_ADDRESS__
        // Soft and hard limit are the same value, so the child cannot raise the soft one again. An
        // allocation past it fails with std::bad_alloc instead of growing without end.
        const rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
        setrlimit(RLIMIT_AS, &limit);
#endif
        std::string result;
        // Any exception, including std::bad_alloc from the limit, becomes the result text. The
        // case then fails by comparison and the child is not killed.
        try {
            result = run();
        } catch (const std::exception& caught) {
            result = std::string("exception: ") + caught.what();
        }
        // write may take fewer bytes than it was given, so the loop goes on from where the last
        // write stopped. It gives up on an error or on zero.
        for (size_t at = 0; at < result.size();) {
            const ssize_t written = write(ends[1], result.data() + at, result.size() - at);
            if (written <= 0)
                break;
            at += size_t(written);
        }
        // _exit ends the child without running atexit handlers and without flushing stdio buffers
        // copied from the parent, so the parent's pending output is not written twice.
        _exit(0);
    }
    // The parent must close its copy of the write end. While any writer stays open, read never
    // sees end of file and the loop below would wait forever.
    close(ends[1]);
    std::string result;
    char buffer[4096];
    ssize_t got = 0;
    // Reads until the child's write end closes, which happens when the child exits.
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, size_t(got));
    close(ends[0]);
    int status = 0;
    // The child is reaped only after the pipe is drained. A result larger than the pipe's buffer
    // therefore cannot leave the child blocked on write while the parent waits for it.
    waitpid(child, &status, 0);
    // A child killed by a signal, or one ending with a nonzero code, gets its raw status appended.
    // That makes any comparison with an expected refusal fail.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        result += " [the child ended with status " + std::to_string(status) + "]";
    return result;
}

// A small shader folder: a row that includes a library file (which includes
// another one) and a file generated elsewhere.
class ShaderText : public testing::Test {
protected:
    // Each test gets the folder that scratchFolder gives for this name, and TearDown removes it
    // whole.
    fs::path root = scratchFolder("shader-text");
    // A second search folder beside shaders. It holds only the file that SetUp writes under
    // build/generated.
    fs::path generated = root / "build";

    void SetUp() override
    {
        write("shaders/scenes/row.frag", "#version 130\n"                 // 1
                                         "#include \"lib/include/a.glsl\"\n" // 2
                                         "uniform float iTime;\n"        // 3
                                         "#include \"generated/g.glsl\"\n"   // 4
                                         "void main() {}\n");            // 5
        // a.glsl includes b.glsl by a bare name. Neither search folder holds b.glsl at its top, so
        // the include is found beside the including file.
        write("shaders/lib/include/a.glsl", "float a1;\n#include \"b.glsl\"\nfloat a3;\n");
        write("shaders/lib/include/b.glsl", "float b1;\nfloat b2;\n");
        // Found through the second search folder under the name the row uses, generated/g.glsl.
        write("build/generated/g.glsl", "float g1;\n");
    }

    void TearDown() override { fs::remove_all(root); }

    void write(const std::string& name, const std::string& text)
    {
        fs::create_directories((root / name).parent_path());
        // The temporary stream is destroyed at the end of the statement, so the text is on disk
        // before the next write or read.
        std::ofstream(root / name) << text;
    }

    // Both folders are searched for names, and no built-in text is offered.
    IncludeSearch search() const { return {{root / "shaders", generated}, nullptr}; }

    // The row with line 2 including `name` instead.
    void rowIncluding(const std::string& name)
    {
        write("shaders/scenes/row.frag", "#version 130\n#include \"" + name + "\"\nvoid main() {}\n");
    }

    // Expands the row; returns the error, empty when it was put together.
    std::string expandRow(ExpandedText& out)
    {
        std::string error;
        // The full path is what gets read. scenes/row.frag is the name that errors and the
        // compile-log mapping use for it.
        if (expandShaderText(root / "shaders/scenes/row.frag", "scenes/row.frag", search(), out, error))
            return {};
        // A failure that gives no message still returns a non-empty string, so it cannot pass for
        // success.
        return error.empty() ? "(failed without a message)" : error;
    }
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
        // A log line in the 0:line(column) form. Only the location changes; the column 4 and the
        // message stay.
        std::string log = "0:" + std::to_string(where.line) + "(4): error: x\n";
        EXPECT_EQ(mapCompileLog(log, out.lines.data(), int(out.lines.size())),
                  where.file + ":" + std::to_string(where.fileLine) + "(4): error: x\n")
            << "line " << where.line;
    }
    // Each file is listed once, the row included.
    EXPECT_EQ(out.files.size(), 4u) << "the row, a, b and g";
}

TEST_F(ShaderText, AMissingOrCyclicIncludeNamesTheFileAndLine)
{
    ExpandedText out;
    std::string error;
    write("shaders/lib/include/b.glsl", "float b1;\n#include \"nowhere.glsl\"\n");
    EXPECT_FALSE(expandShaderText(root / "shaders/scenes/row.frag", "scenes/row.frag", search(), out, error));
    EXPECT_EQ(error, "lib/include/b.glsl:2: included file \"nowhere.glsl\" not found");

    // b.glsl now includes a.glsl, which includes b.glsl, so the chain runs row, a, b, a.
    write("shaders/lib/include/b.glsl", "#include \"a.glsl\"\n");
    EXPECT_FALSE(expandShaderText(root / "shaders/scenes/row.frag", "scenes/row.frag", search(), out, error));
    EXPECT_NE(error.find("include cycle"), std::string::npos) << error;

    // A file that is not on disk can come from the program itself.
    write("shaders/lib/include/b.glsl", "float b1;\n");
    // With g.glsl gone from disk, only builtIn can supply generated/g.glsl.
    fs::remove(generated / "generated/g.glsl");
    IncludeSearch builtIn = search();
    // Every other name gets nullptr and is left to the search folders. Both arms are const char*,
    // so that is the lambda's return type.
    builtIn.builtIn = [](std::string_view name) { return name == "generated/g.glsl" ? "float g2;\n" : nullptr; };
    ASSERT_TRUE(expandShaderText(root / "shaders/scenes/row.frag", "scenes/row.frag", builtIn, out, error)) << error;
    // The built-in text is pasted in place of the removed file's float g1.
    EXPECT_NE(out.text.find("float g2;\n"), std::string::npos);
}

// What the folder holds besides the fixture: a file outside it (next to the
// folder, as "../../secret.txt" from a scene), links out of it, a FIFO and a
// directory. No refusal reads a byte of what it refuses.
TEST_F(ShaderText, IncludesComeOnlyFromRegularFilesInsideTheFolder)
{
    // secret.txt sits at root, beside shaders: inside the scratch folder but outside the shader
    // folder.
    const fs::path secret = root / "secret.txt";
    write("secret.txt", "float secret; // SECRET\n");
    // A link inside the folder whose target lies outside it. Where the link itself sits does not
    // make it acceptable.
    fs::create_symlink(secret, root / "shaders/lib/include/secret.glsl");
    // A link to a device that never ends. Reading it would run until memory gave out, which
    // inChild's limit turns into a failed case.
    fs::create_symlink("/dev/zero", root / "shaders/lib/include/zero.glsl");
    // Opening a FIFO for reading blocks until some writer opens it.
    FifoGuard fifo(root / "shaders/lib/include/pipe.glsl");
    ASSERT_TRUE(fifo.made());

    // Absolute names are refused by their form alone, even one naming a file inside the scratch
    // folder. Relative names that resolve outside, directly or through a link, get the second
    // message.
    const std::string absolute = "refused: an absolute path; includes are looked for inside the shader folder";
    const std::string outside = "refused: it lies outside the shader folder";
    const struct {
        std::string name;
        std::string why;
    } cases[] = {
        {secret.string(), absolute},
        {"/etc/passwd", absolute},
        {"/dev/zero", absolute},
        {"../../secret.txt", outside},
        {"../../shaders/../secret.txt", outside},
        {"lib/include/secret.glsl", outside},
        {"lib/include/zero.glsl", outside},
        {"lib/include/pipe.glsl", "is a FIFO, not a regular file"},
        {"lib/include", "is a directory, not a regular file"},
    };
    for (const auto& c : cases) {
        rowIncluding(c.name);
        // Runs in a child, so a case that reads /dev/zero fails against the child's address-space
        // limit.
        const std::string error = inChild([this] {
            ExpandedText out;
            const std::string refusal = expandRow(out);
            // If the secret file's text reached the output, a marker is appended. A refusal that
            // still pasted the file then does not match.
            return out.text.find("SECRET") == std::string::npos ? refusal : refusal + " [and read the secret]";
        });
        EXPECT_EQ(error, "scenes/row.frag:2: included file \"" + c.name + "\" " + c.why) << c.name;
    }

    // The row file itself.
    const fs::path row = root / "shaders/scenes/row.frag";
    // Declared outside the table, so the FIFO the second case makes lives on after its lambda
    // returns.
    std::unique_ptr<FifoGuard> rowFifo;
    const struct {
        std::function<void()> replace;
        std::string error;
    } rows[] = {
        {[&] { fs::create_directory(row); }, "scenes/row.frag is a directory, not a regular file"},
        {[&] { rowFifo = std::make_unique<FifoGuard>(row); }, "scenes/row.frag is a FIFO, not a regular file"},
        {[&] { fs::create_symlink(secret, row); }, "scenes/row.frag refused: it lies outside the shader folder"},
        {[] {}, "cannot read scenes/row.frag: No such file or directory"},
    };
    // remove_all clears whatever the previous case left at the row's path: first the regular row,
    // then a directory, a FIFO and a link. The last case puts nothing back.
    for (const auto& c : rows) {
        fs::remove_all(row);
        c.replace();
        ExpandedText out;
        // The row itself has no including line, so its messages start with its name alone. For the
        // missing file the message carries the system's text for the failed read.
        EXPECT_EQ(expandRow(out), c.error);
        EXPECT_EQ(out.text.find("SECRET"), std::string::npos) << c.error;
        // Even a refused or missing row is listed first among the files, by its full path.
        ASSERT_FALSE(out.files.empty()) << "the row is watched for: " << c.error;
        EXPECT_EQ(out.files[0], row) << c.error;
    }
}

// Relative names that stay inside, and links inside the folder, are read
// where they lead.
TEST_F(ShaderText, IncludesThatStayInsideTheFolderAreRead)
{
    // A relative link target resolves against the link's own folder, so link.glsl leads to b.glsl
    // beside it.
    fs::create_symlink("b.glsl", root / "shaders/lib/include/link.glsl");
    // Two names step out of scenes and back in, and one goes through a link that stays inside. All
    // three reach b.glsl.
    for (const char* name : {"../lib/include/b.glsl", "../scenes/../lib/include/b.glsl", "lib/include/link.glsl"}) {
        rowIncluding(name);
        ExpandedText out;
        EXPECT_EQ(expandRow(out), "") << name;
        EXPECT_EQ(out.text, "#version 130\nfloat b1;\nfloat b2;\nvoid main() {}\n") << name;
        EXPECT_EQ(mapCompileLog("0:3(1): e\n", out.lines.data(), int(out.lines.size())),
                  "lib/include/b.glsl:2(1): e\n")
            << name;
    }
}

// Includes that nest past the bound, text past the bound (in one file or
// over several) and a diamond of files that each include the next twice:
// each stops at the include that would pass the bound, before the text grows.
TEST_F(ShaderText, BoundsStopTextThatNestsRepeatsOrGrowsWithoutEnd)
{
    // A chain as deep as allowed is read.
    const auto chainFile = [](int k) { return std::string("c").append(std::to_string(k)).append(".glsl"); };
    // Writes c1 up to c<maxIncludeDepth>. Each includes the next by a bare name found beside it,
    // and the last holds one declaration.
    for (int k = 1; k <= maxIncludeDepth; ++k)
        write("shaders/chain/" + chainFile(k),
              k < maxIncludeDepth ? "#include \"" + chainFile(k + 1) + "\"\n" : std::string("float deepest;\n"));
    // The row includes c1, which makes maxIncludeDepth nested includes in all, counting the row's
    // own.
    rowIncluding("chain/c1.glsl");
    ExpandedText out;
    EXPECT_EQ(expandRow(out), "");
    // Only the deepest file's declaration is left, since every other chain file is a single
    // include line.
    EXPECT_EQ(out.text, "#version 130\nfloat deepest;\nvoid main() {}\n");

    // deeper is the file one include past the bound.
    const std::string deepest = chainFile(maxIncludeDepth), deeper = chainFile(maxIncludeDepth + 1);
    const std::string tooMuch = "refused: the row's text would pass 4 MiB";
    const struct {
        const char* what;
        std::function<void()> make;
        std::string error;
    } cases[] = {
        {"one level deeper",
         [&] {
             write("shaders/chain/" + deepest, "#include \"" + deeper + "\"\n");
             write("shaders/chain/" + deeper, "float deeper;\n");
         },
         "chain/" + deepest + ":1: included file \"" + deeper + "\" refused: includes nest more than " +
             std::to_string(maxIncludeDepth) + " deep"},
        {"one big file",
         [&] {
             // maxRowText newlines alone fill the bound. Pasting them after the row's #version
             // line would pass it.
             write("shaders/big.glsl", std::string(maxRowText, '\n'));
             rowIncluding("big.glsl");
         },
         "scenes/row.frag:2: included file \"big.glsl\" " + tooMuch},
        {"two halves",
         [&] {
             write("shaders/half.glsl", std::string(maxRowText / 2, '\n'));
             write("shaders/scenes/row.frag", "#include \"half.glsl\"\n#include \"half.glsl\"\n");
         },
         "scenes/row.frag:2: included file \"half.glsl\" " + tooMuch},
        {"a big row", [&] { write("shaders/scenes/row.frag", std::string(maxRowText + 1, '\n')); },
         "scenes/row.frag " + tooMuch},
    };
    for (const auto& c : cases) {
        c.make();
        EXPECT_EQ(expandRow(out), c.error) << c.what;
        // Whatever text was put together before a refusal never exceeds the bound.
        EXPECT_LE(out.text.size(), maxRowText) << c.what;
    }

    // 2^12 copies of the last file: four times the bound on included files,
    // and small enough to be put together should the bound fail.
    const int diamondDepth = 12;
    // Writes d0 to d12. Each declares one float and includes the next twice, except d12, which
    // only declares. Fully expanded, d12 would appear 2^12 = 4096 times.
    for (int k = 0; k <= diamondDepth; ++k) {
        const std::string next = "#include \"d" + std::to_string(k + 1) + ".glsl\"\n";
        write("shaders/diamond/d" + std::to_string(k) + ".glsl",
              "float d" + std::to_string(k) + ";\n" + (k < diamondDepth ? next + next : ""));
    }
    rowIncluding("diamond/d0.glsl");
    const std::string error = expandRow(out);
    const std::string tail = "\" refused: a row includes at most " + std::to_string(maxIncludedFiles) + " files";
    // Which diamond file reaches the bound is left open, so only the start and the end of the
    // message are checked. rfind at position 0 tests for the prefix.
    EXPECT_EQ(error.rfind("diamond/d", 0), 0u) << error;
    // The size test keeps compare inside the string before checking that error ends with tail.
    EXPECT_TRUE(error.size() > tail.size() && error.compare(error.size() - tail.size(), tail.size(), tail) == 0)
        << error;
}

TEST(CompileLog, LocationsOfEveryKnownFormatPointIntoTheFiles)
{
    // Each entry gives the expanded line where a run begins, and the file and line that run starts
    // at. A run lasts until the next entry's start.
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
    // A name counts only as a whole word in an uncommented uniform declaration. iTimeScale does
    // not declare iTime, and nonuniform is not uniform, but comma lists and arrays do count.
    for (const auto& c : cases)
        EXPECT_EQ(declaresUniform(c.text, c.name), c.declared) << c.text;
}

} // namespace
