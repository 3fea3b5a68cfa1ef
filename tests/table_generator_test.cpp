// The show's tables from their one source: adding a scene takes its shader,
// one row line, one program entry and one timeline entry, and each slip in
// them stops the build with a message that names both sides.
//
// Each case copies shaders/ to a scratch folder, edits the copy, runs the
// table generator on it and, where the generator accepts it, compiles the
// host units that build on the tables against the generated header.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct CommandRun {
    int exitCode;
    std::string output;
};

CommandRun run(const std::string& command)
{
    CommandRun result{-1, {}};
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const fs::path& path)
{
    std::string text(1, '\'');
    text += path.string();
    text += '\'';
    return text;
}

std::string readText(const fs::path& file)
{
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& file, const std::string& text)
{
    std::ofstream(file) << text;
}

void replaceIn(const fs::path& file, const std::string& from, const std::string& to)
{
    std::string text = readText(file);
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << file;
    text.replace(at, from.size(), to);
    writeText(file, text);
}

const char* const gradientScene = R"(#version 130
uniform float iTime;
uniform vec2 iResolution;
uniform float iFader0, iFader1, iFader2, iFader3, iFader4, iFader5, iFader6, iFader7;
void main()
{
    gl_FragColor = vec4(gl_FragCoord.xy / iResolution, fract(iTime), 1.);
}
)";

class TableSource : public testing::Test {
public:
    fs::path work = fs::temp_directory_path() / ("mirelda-tables-" + std::to_string(getpid()));
    fs::path shaders = work / "shaders";
    fs::path out = work / "out";

    void SetUp() override
    {
        fs::remove_all(work);
        fs::create_directories(out / "generated");
        fs::copy(MIRELDA_SOURCE_DIR "/shaders", shaders, fs::copy_options::recursive);
    }

    void TearDown() override { fs::remove_all(work); }

    CommandRun generate()
    {
        return run(std::string(EMBED_SHADERS) + " " + quoted(shaders) + " " + quoted(shaders / "rows.txt") + " " +
                   quoted(shaders / "programs.txt") + " " + quoted(out / "generated/shader_rows.cpp") + " " +
                   quoted(out / "generated/show_tables.h") + " '" MIRELDA_BINARY_DIR "'");
    }

    // Compiles (without linking) host units that are built on the tables,
    // against the generated header; by default all of them and the generated
    // source.
    CommandRun compileHost(std::vector<std::string> units = {"host/frame_pipeline.cpp", "host/command_line.cpp",
                                                             "host/shader_tables.cpp", "host/program_check.cpp",
                                                             "audio/playback.cpp"},
                           bool withGeneratedSource = true)
    {
        std::string command = MIRELDA_CXX;
        std::vector<std::string> args = {"-std=c++20", "-fsyntax-only", "-I" + quoted(out),
                                         "-I" + quoted(MIRELDA_SOURCE_DIR)};
        for (const std::string& unit : units)
            args.push_back(quoted(fs::path(MIRELDA_SOURCE_DIR) / unit));
        if (withGeneratedSource)
            args.push_back(quoted(out / "generated/shader_rows.cpp"));
        for (const std::string& arg : args) {
            command += ' ';
            command += arg;
        }
        return run(command);
    }

    // Replaces the first (or the last) `from` in programs.txt.
    void replaceInPrograms(const std::string& from, const std::string& to, bool last = false)
    {
        std::string text = readText(shaders / "programs.txt");
        size_t at = last ? text.rfind(from) : text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        writeText(shaders / "programs.txt", text);
    }

    // The scene "Gradient" between "Festrane Graffiti" and "Scale Balls".
    void addGradient(bool row = true, bool program = true, bool scene = true)
    {
        writeText(shaders / "scenes/gradient.frag", gradientScene);
        if (row)
            replaceIn(shaders / "rows.txt", "47 scenes/greetings.frag\n",
                      "47 scenes/greetings.frag\n48 scenes/gradient.frag\n");
        if (program)
            writeText(shaders / "programs.txt", readText(shaders / "programs.txt") +
                                                    "\nprogram 10 gradient\n    rows gradient\n"
                                                    "    uniforms iResolution iTime iFader0..7\n");
        if (scene)
            replaceIn(shaders / "programs.txt", "\nscene \"Scale Balls\"",
                      "\nscene \"Gradient\" 24.0 gradient\nscene \"Scale Balls\"");
    }
};

TEST_F(TableSource, ASceneIsItsShaderARowAProgramAndATimelineEntry)
{
    addGradient();
    CommandRun tables = generate();
    ASSERT_EQ(tables.exitCode, 0) << tables.output;
    const std::string header = readText(out / "generated/show_tables.h");
    for (const char* fact : {"constexpr int shaderCount = 49;", "constexpr int programCount = 11;",
                             "constexpr int sceneCount = 7;", "gradientProgram = 10,",
                             "{\"Gradient\", 24.0, gradientProgram},\n    {\"Scale Balls\", double(35.8321f)"})
        EXPECT_NE(header.find(fact), std::string::npos) << fact << " in\n" << header;
    CommandRun host = compileHost();
    EXPECT_EQ(host.exitCode, 0) << host.output;
}

TEST_F(TableSource, EachSlipStopsTheBuildNamingWhatIsWrong)
{
    struct Slip {
        const char* what;
        std::function<void(TableSource&)> make;
        bool caughtByGenerator; // otherwise by compiling the host
        std::vector<std::string> message;
    };
    const Slip slips[] = {
        {"a row no program attaches",
         [](TableSource& t) { t.addGradient(true, false, false); },
         true,
         {"rows.txt:52: row 48 \"gradient\" (scenes/gradient.frag) is attached by no program of programs.txt"}},
        {"a program attaching a row that rows.txt does not list",
         [](TableSource& t) { t.addGradient(false, true, true); },
         true,
         {"program 10 \"gradient\" attaches row \"gradient\", which rows.txt does not list"}},
        {"a scene drawn by a program that is not listed",
         [](TableSource& t) { t.addGradient(true, false, true); },
         true,
         {"scene \"Gradient\" is drawn by program \"gradient\", which programs.txt does not list"}},
        {"a scene that starts before the one listed before it",
         [](TableSource& t) {
             t.addGradient();
             t.replaceInPrograms("\"Gradient\" 24.0", "\"Gradient\" 40.0");
         },
         true,
         {"scene \"Scale Balls\" starts at 35.8321f, not after scene \"Gradient\" (40.0"}},
        {"a program number out of order",
         [](TableSource& t) {
             t.addGradient();
             t.replaceInPrograms("program 10 gradient", "program 11 gradient");
         },
         true,
         {"expected program 10"}},
        {"a row listed twice in a program",
         [](TableSource& t) { t.replaceInPrograms("rows scale_balls scale nbeats", "rows scale_balls scale scale"); },
         true,
         {"program 6 \"scaleBalls\" attaches row \"scale\" twice"}},
        {"a scene program without iTime",
         [](TableSource& t) {
             t.addGradient();
             t.replaceInPrograms("uniforms iResolution iTime iFader0..7\n", "uniforms iResolution iFader0..7\n", true);
         },
         false,
         {"binds no iTime"}},
        {"a pass program without a uniform the pipeline sets",
         [](TableSource& t) {
             t.replaceInPrograms("uniforms iFSAA iResolution iChannel0 iTime", "uniforms iResolution iChannel0 iTime");
         },
         false,
         {"the post-process program binds not every uniform the post-process pass sets"}},
    };
    for (const Slip& slip : slips) {
        SCOPED_TRACE(slip.what);
        SetUp();
        slip.make(*this);
        CommandRun tables = generate();
        CommandRun result = tables;
        if (!slip.caughtByGenerator) {
            ASSERT_EQ(tables.exitCode, 0) << tables.output;
            result = compileHost({"host/frame_pipeline.cpp"}, false);
        }
        EXPECT_NE(result.exitCode, 0);
        for (const std::string& text : slip.message)
            EXPECT_NE(result.output.find(text), std::string::npos) << "expected: " << text << "\ngot:\n"
                                                                   << result.output;
    }
}

} // namespace
