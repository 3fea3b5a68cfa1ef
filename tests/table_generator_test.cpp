// The show's tables from their one source: adding a scene takes its shader,
// one row line, one program entry and one timeline entry; each slip in them
// stops the build with a message that names both sides and the line, and a
// program that would never play is named in a warning.
//
// Each case copies shaders/ to a scratch folder, edits the copy, runs the
// table generator on it and, where the generator accepts it, compiles the
// host units that build on the tables against the generated header.

#include "generated/show_tables.h"

#include "tests/support/command_run.h"

#include <gtest/gtest.h>

#include <cctype>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Replaces the whole file with text; the temporary stream is flushed and closed at the end of the
// statement, so a readText right after sees the new contents.
void writeText(const fs::path& file, const std::string& text)
{
    std::ofstream(file) << text;
}

// A minimal scene shader that uses iTime, iResolution and the eight faders. These are the uniforms
// the scene pass sets, so the program entry addGradient writes can bind exactly them without any
// slip.
const char* const gradientScene = R"(#version 130
uniform float iTime;
uniform vec2 iResolution;
uniform float iFader0, iFader1, iFader2, iFader3, iFader4, iFader5, iFader6, iFader7;
void main()
{
    gl_FragColor = vec4(gl_FragCoord.xy / iResolution, fract(iTime), 1.);
}
)";

// Each test works on a scratch copy of shaders/ under the temp folder, named with the process id
// so concurrent test processes do not share it. The looping tests call SetUp again for each case,
// so every case starts from an unedited copy.
class TableSource : public testing::Test {
public:
    fs::path work = fs::temp_directory_path() / ("mirelda-tables-" + std::to_string(getpid()));
    fs::path shaders = work / "shaders";
    fs::path out = work / "out";

    void SetUp() override
    {
        // Removing first lets SetUp be called again inside a test: the copy below would otherwise
        // fail on the existing folder or keep the previous case's edits.
        fs::remove_all(work);
        // The generator writes into out/generated, and compileHost puts out on the include path so
        // the host units find this show_tables.h.
        fs::create_directories(out / "generated");
        // The build's version header, which the command line includes.
        fs::copy_file(MIRELDA_BINARY_DIR "/generated/version.h", out / "generated/version.h");
        // The copy is recursive, so the scenes folder comes along and the new scene file can be
        // written next to the show's own scenes.
        fs::copy(MIRELDA_SOURCE_DIR "/shaders", shaders, fs::copy_options::recursive);
        // A new row goes after the last row line of rows.txt.
        std::istringstream lines(readText(shaders / "rows.txt"));
        std::string line;
        for (int number = 1; std::getline(lines, line); ++number)
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
                rowLine = number + 1;
    }

    // Runs once per test, after every case of the looping tests, and removes the scratch folder
    // and its generated files.
    void TearDown() override { fs::remove_all(work); }

    // Runs the generator on the edited copy: shader folder, rows.txt, programs.txt, then the
    // generated source and header paths and the build folder. It returns the generator's exit code
    // and output, which the slip tests search for messages.
    CommandRun generate()
    {
        return runCommand(std::string(EMBED_SHADERS) + " " + quoted(shaders) + " " + quoted(shaders / "rows.txt") + " " +
                   quoted(shaders / "programs.txt") + " " + quoted(out / "generated/shader_rows.cpp") + " " +
                   quoted(out / "generated/show_tables.h") + " '" MIRELDA_BINARY_DIR "'");
    }

    // Compiles (without linking) host units that are built on the tables,
    // against the generated header; by default all of them and the generated
    // source.
    CommandRun compileHost(std::vector<std::string> units = {"show/frame_pipeline.cpp", "show/command_line.cpp",
                                                             "gpu/shader_tables.cpp", "show/program_check.cpp",
                                                             "audio/playback.cpp", "show/loading_sequence.cpp"},
                           bool withGeneratedSource = true)
    {
        // -fsyntax-only parses and checks the units without writing objects or linking. out comes
        // first among the include folders, so "generated/show_tables.h" resolves to the freshly
        // generated header.
        std::string command = MIRELDA_CXX;
        std::vector<std::string> args = {"-std=c++20", "-fsyntax-only", "-I" + quoted(out),
                                         "-I" + quoted(MIRELDA_SOURCE_DIR)};
        for (const std::string& unit : units)
            args.push_back(quoted(fs::path(MIRELDA_SOURCE_DIR) / unit));
        if (withGeneratedSource)
            args.push_back(quoted(out / "generated/shader_rows.cpp"));
        // The arguments are already quoted, so they are joined with single spaces into one shell
        // command line.
        for (const std::string& arg : args) {
            command += ' ';
            command += arg;
        }
        return runCommand(command);
    }

    // Replaces the first (or the last) `from` in programs.txt.
    void replaceInPrograms(const std::string& from, const std::string& to, bool last = false)
    {
        std::string text = readText(shaders / "programs.txt");
        // last picks the final occurrence, which is the entry addGradient appended at the end when
        // the same text also appears in the show's own programs.
        size_t at = last ? text.rfind(from) : text.find(from);
        // On a miss the ASSERT returns from this helper before any write, so programs.txt stays as
        // it was and the case fails with the text it looked for.
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        writeText(shaders / "programs.txt", text);
    }

    // "programs.txt:N" for the last line of programs.txt that holds `text`.
    std::string lineOf(const std::string& text)
    {
        std::istringstream lines(readText(shaders / "programs.txt"));
        std::string line;
        int found = 0;
        // The last match wins, so text shared with earlier programs points at the appended entry.
        // If nothing matches, the failure is recorded and the result is "programs.txt:0".
        for (int number = 1; std::getline(lines, line); ++number)
            if (line.find(text) != std::string::npos)
                found = number;
        EXPECT_NE(found, 0) << text;
        return "programs.txt:" + std::to_string(found);
    }

    // Halfway between the start of "Festrane Graffiti" and that of the scene
    // after it.
    static std::string startAfterFestrane()
    {
        // This reads the test binary's own compiled tables, not the scratch copy. The loop stops
        // at the Festrane index, or at the last scene if the name is missing.
        int festrane = 0;
        while (festrane + 1 < sceneCount && std::string(timeline[festrane].name) != "Festrane Graffiti")
            ++festrane;
        // If Festrane were last, 101.0 stands in for the next start. If the scene after it started
        // at 20.0, the text would be "16.000", halfway from 12.0.
        const double next = festrane + 1 < sceneCount ? timeline[festrane + 1].startTime : 101.0;
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", (timeline[festrane].startTime + next) / 2);
        return text;
    }

    // A scene "Test Gradient" after "Festrane Graffiti", with the next row
    // and program numbers of the show's tables.
    const std::string start = startAfterFestrane();
    // The new row takes the current count as its number, and the program below does the same. The
    // first test checks that each count rises by one once the scene is added.
    const std::string row = std::to_string(shaderCount);
    const std::string program = std::to_string(programCount);
    // This is computed in SetUp from rows.txt, and addGradient inserts the new row line at this
    // line number.
    int rowLine = 0; // the line of rows.txt that lists the new row

    // The flags let a slip leave out the row line, the program entry or the timeline entry, while
    // the shader file is always written.
    void addGradient(bool withRow = true, bool withProgram = true, bool withScene = true)
    {
        writeText(shaders / "scenes/test_gradient.frag", gradientScene);
        if (withRow) {
            std::istringstream lines(readText(shaders / "rows.txt"));
            std::string text, line;
            int number = 1;
            for (; std::getline(lines, line); ++number) {
                // The new row line goes in before the original line numbered rowLine, so it
                // directly follows the last row line.
                if (number == rowLine)
                    text += row + " scenes/test_gradient.frag\n";
                text += line + "\n";
            }
            // After the loop, number is one past the line count. If the last row line was also the
            // file's last line, rowLine equals it and the row is appended at the end.
            if (number == rowLine)
                text += row + " scenes/test_gradient.frag\n";
            writeText(shaders / "rows.txt", text);
        }
        // The program entry is appended at the end of programs.txt with the next program number,
        // and it binds exactly what the scene pass sets.
        if (withProgram)
            writeText(shaders / "programs.txt", readText(shaders / "programs.txt") + "\nprogram " + program +
                                                    " testGradient\n    rows test_gradient\n"
                                                    "    uniforms iResolution iTime iFader0..7\n");
        if (withScene) {
            std::string text = readText(shaders / "programs.txt");
            // This finds the Festrane scene line, which must start a line, and then the newline
            // ending it. Inserting after that puts Test Gradient directly after Festrane, and
            // start lies between the two scenes' start times.
            size_t at = text.find("\nscene \"Festrane Graffiti\"");
            // If the Festrane line is missing, the ASSERT returns before the insert, so no
            // timeline entry is added.
            ASSERT_NE(at, std::string::npos);
            at = text.find('\n', at + 1);
            text.insert(at + 1, "scene \"Test Gradient\" " + start + " testGradient\n");
            writeText(shaders / "programs.txt", text);
        }
    }
};

TEST_F(TableSource, ASceneIsItsShaderARowAProgramAndATimelineEntry)
{
    // All four entries are added, so the generator must accept the edit and grow every table by
    // one.
    addGradient();
    CommandRun tables = generate();
    ASSERT_EQ(tables.exitCode, 0) << tables.output;
    const std::string header = readText(out / "generated/show_tables.h");
    // Each count rises by one, the program constant takes the new number, and the timeline entry
    // sits right after Festrane with start written exactly as startAfterFestrane formatted it.
    for (const std::string& fact :
         {"constexpr int shaderCount = " + std::to_string(shaderCount + 1) + ";",
          "constexpr int programCount = " + std::to_string(programCount + 1) + ";",
          "constexpr int sceneCount = " + std::to_string(sceneCount + 1) + ";", "testGradientProgram = " + program,
          "{\"Festrane Graffiti\", 12.0, festraneGraffitiProgram},\n    {\"Test Gradient\", " + start +
              ", testGradientProgram},"})
        EXPECT_NE(header.find(fact), std::string::npos) << fact << " in\n" << header;
    // The host units must still compile against the grown tables and the regenerated source.
    CommandRun host = compileHost();
    EXPECT_EQ(host.exitCode, 0) << host.output;
}

TEST_F(TableSource, EachSlipStopsTheBuildNamingWhatIsWrong)
{
    // Each slip pairs an edit of the copy with the texts the generator's output must contain.
    struct Slip {
        const char* what;
        std::function<void(TableSource&)> make;
        std::vector<std::string> message;
        // A text of the line of programs.txt the message starts with; the
        // last line that holds it.
        std::string line = {};
    };
    // This is the list of what the scene pass sets, which the generator appends when a scene
    // program binds a uniform nothing sets for it.
    const std::string scenePassSets = "(the scene pass sets iTime iResolution iFader0..7)";
    // The lambdas get the fixture as an argument, so they can use its start and program numbers.
    // The expected texts use the same members, built once when the array is initialised.
    const Slip slips[] = {
        {"a row no program attaches",
         [](TableSource& t) { t.addGradient(true, false, false); },
         {"rows.txt:" + std::to_string(rowLine) + ": row " + row +
          " \"test_gradient\" (scenes/test_gradient.frag) is attached by no program of programs.txt"}},
        {"a program attaching a row that rows.txt does not list",
         [](TableSource& t) { t.addGradient(false, true, true); },
         {"program " + program + " \"testGradient\" attaches row \"test_gradient\", which rows.txt does not list"}},
        {"a scene drawn by a program that is not listed",
         [](TableSource& t) { t.addGradient(true, false, true); },
         {"scene \"Test Gradient\" is drawn by program \"testGradient\", which programs.txt does not list"}},
        {"a scene that starts before the one listed before it",
         [](TableSource& t) {
             // Moving Test Gradient to 100.0 puts it after the scene that follows it in the file,
             // so the following scene's start is the one reported as out of order.
             t.addGradient();
             t.replaceInPrograms("\"Test Gradient\" " + t.start, "\"Test Gradient\" 100.0");
         },
         {"starts at", "not after scene \"Test Gradient\" (100.0"}},
        {"a program number out of order",
         [](TableSource& t) {
             // The entry skips a number, taking programCount + 1 where the generator expects
             // programCount.
             t.addGradient();
             t.replaceInPrograms("program " + t.program + " testGradient",
                                 "program " + std::to_string(programCount + 1) + " testGradient");
         },
         {"expected program " + program}},
        {"a row listed twice in a program",
         [](TableSource& t) { t.replaceInPrograms("rows scale_balls scale nbeats", "rows scale_balls scale scale"); },
         {"\"scaleBalls\" attaches row \"scale\" twice"}},

        // What the passes set: each program binds all of it...
        {"a scene program without iTime",
         [](TableSource& t) {
             t.addGradient();
             // With last set to true, this removes iTime only from the appended testGradient
             // entry, which shares its uniforms text with scene programs of the show.
             t.replaceInPrograms("uniforms iResolution iTime iFader0..7\n", "uniforms iResolution iFader0..7\n", true);
         },
         {"program " + program + " \"testGradient\" does not bind iTime, which the scene pass sets for scene "
                                 "\"Test Gradient\" (programs.txt:"},
         "uniforms iResolution iFader0..7"},
        {"a scene program of the show without one of the faders",
         [](TableSource& t) {
             // This matches the scaleBalls entry by its rows line and narrows its fader range to
             // 0..6, leaving iFader7 unbound.
             t.replaceInPrograms("rows scale_balls scale nbeats\n    uniforms iResolution iTime iFader0..7",
                                 "rows scale_balls scale nbeats\n    uniforms iResolution iTime iFader0..6");
         },
         {"\"scaleBalls\" does not bind iFader7, which the scene pass sets for scene \"Scale Balls\""},
         "iFader0..6"},
        {"a pass program without a uniform the pipeline sets",
         [](TableSource& t) {
             // Dropping iFSAA from the uniforms line that lists these four leaves postProcess
             // short of one uniform the post-process pass sets.
             t.replaceInPrograms("uniforms iFSAA iResolution iChannel0 iTime", "uniforms iResolution iChannel0 iTime");
         },
         {"\"postProcess\" does not bind iFSAA, which the post-process pass sets"},
         "uniforms iResolution iChannel0 iTime"},
        {"the final output program without the dials, every one named",
         [](TableSource& t) { t.replaceInPrograms("iFader0..7 iDial0..7", "iFader0..7"); },
         {"\"finalOutput\" does not bind iDial0, iDial1, iDial2, iDial3, iDial4, iDial5, iDial6, iDial7, which the "
          "final output pass sets"},
         "iShowDebugInfo"},
        {"a pass program renamed",
         [](TableSource& t) { t.replaceInPrograms("program 3 postProcess", "program 3 postEffects"); },
         {"programs.txt: the post-process pass draws with program \"postProcess\", which programs.txt does not "
          "list"}},

        // ... and nothing the host never sets for it.
        {"a scene program binding a uniform the host never sets",
         [](TableSource& t) {
             t.addGradient();
             // An extra uniform on the appended entry only, found with rfind as in the iTime case.
             t.replaceInPrograms("uniforms iResolution iTime iFader0..7\n",
                                 "uniforms iResolution iTime iFader0..7 iSpeed\n", true);
         },
         {"program " + program + " \"testGradient\" binds iSpeed, which the host never sets for it " + scenePassSets},
         "iSpeed"},
        {"a scene program binding a uniform only a screen pass sets",
         [](TableSource& t) {
             t.replaceInPrograms("rows scale_balls scale nbeats\n    uniforms iResolution iTime iFader0..7",
                                 "rows scale_balls scale nbeats\n    uniforms iResolution iTime iFader0..7 iFSAA");
         },
         {"\"scaleBalls\" binds iFSAA, which the host never sets for it " + scenePassSets},
         "iFader0..7 iFSAA"},
        {"a pass program binding a uniform the host never sets, on a further uniforms line",
         [](TableSource& t) {
             // The unknown uniform goes on a second uniforms line of the same program, and the
             // message must point at that second line.
             t.replaceInPrograms("uniforms iFontWidth iTime iResolution iChannel0 iFont iFSAA",
                                 "uniforms iFontWidth iTime iResolution iChannel0 iFont iFSAA\n    uniforms iSpeed");
         },
         {"\"textOverlay\" binds iSpeed, which the host never sets for it (the text overlay pass sets iResolution "
          "iFontWidth iTime iChannel0 iFont iFSAA)"},
         "uniforms iSpeed"},
        {"a misspelt uniform, told with what the pass sets",
         [](TableSource& t) {
             // A misspelling is treated like any unknown uniform: the message lists what the scene
             // pass sets, so the right name can be found there.
             t.replaceInPrograms("rows scale_balls scale nbeats\n    uniforms iResolution iTime iFader0..7",
                                 "rows scale_balls scale nbeats\n    uniforms iResolution iTmie iFader0..7");
         },
         {"\"scaleBalls\" binds iTmie, which the host never sets for it " + scenePassSets},
         "iTmie"},
        {"a program that no pass draws binding a uniform the host never sets",
         [](TableSource& t) {
             // Without a timeline entry no pass draws the program, so the message ends at "never
             // sets" with no list of what a pass sets.
             t.addGradient(true, true, false);
             t.replaceInPrograms("uniforms iResolution iTime iFader0..7\n",
                                 "uniforms iResolution iTime iFader0..7 iSpeed\n", true);
         },
         {"program " + program + " \"testGradient\" binds iSpeed, which the host never sets\n"},
         "iSpeed"},
    };
    // Each slip runs on a fresh copy, because SetUp is called again. SCOPED_TRACE tags every
    // failure with the slip's description.
    for (const Slip& slip : slips) {
        SCOPED_TRACE(slip.what);
        SetUp();
        slip.make(*this);
        CommandRun result = generate();
        // EXPECT rather than ASSERT, so one failing slip does not hide the ones after it.
        EXPECT_NE(result.exitCode, 0);
        std::vector<std::string> message = slip.message;
        // lineOf runs after the edit, so N is the line in the edited file. The prefix must read
        // "embed_shaders: programs.txt:N: ".
        if (!slip.line.empty())
            message.push_back("embed_shaders: " + lineOf(slip.line) + ": ");
        for (const std::string& text : message)
            EXPECT_NE(result.output.find(text), std::string::npos) << "expected: " << text << "\ngot:\n"
                                                                   << result.output;
    }
}

// A program that no scene of the timeline draws and no pass uses never plays:
// the build goes on and names it with its line; the show's own tables give no
// warning at all.
TEST_F(TableSource, AProgramThatNeverPlaysIsNamedAndTheBuildGoesOn)
{
    // An empty program text means the generator must stay silent, and line is then unused.
    struct Case {
        const char* what;
        std::function<void(TableSource&)> make;
        std::string program; // what the warning names, "" for no warning
        std::string line;    // a text of the program's line
    };
    const Case cases[] = {
        {"the show's tables", [](TableSource&) {}, "", ""},
        {"a new scene's program without its timeline entry",
         [](TableSource& t) { t.addGradient(true, true, false); },
         "program " + program + " \"testGradient\"", "program " + program + " testGradient"},
        {"a scene taken out of the timeline",
         [](TableSource& t) { t.replaceInPrograms("\nscene \"Credits\" ", "\n# scene \"Credits\" "); },
         "program " + std::to_string(creditsProgram) + " \"credits\"",
         "program " + std::to_string(creditsProgram) + " credits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // As in the slip loop, every case starts from an unedited copy of shaders/.
        SetUp();
        c.make(*this);
        CommandRun tables = generate();
        EXPECT_EQ(tables.exitCode, 0) << tables.output;
        // The show's own tables must produce no output at all, not even a warning, and they are
        // not recompiled here.
        if (c.program.empty()) {
            EXPECT_EQ(tables.output, "");
            continue;
        }
        // The whole output must be this one line: a warning with the program's line, and nothing
        // else printed.
        EXPECT_EQ(tables.output, "embed_shaders: " + lineOf(c.line) + ": warning: " + c.program +
                                     " is drawn by no scene of the timeline and by no pass: it never plays\n");
        // A warning does not stop the build, so the host units must still compile against what was
        // generated.
        CommandRun host = compileHost();
        EXPECT_EQ(host.exitCode, 0) << host.output;
    }
}

} // namespace
