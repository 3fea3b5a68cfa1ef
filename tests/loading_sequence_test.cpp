// The loading phase run in this process, on the test's headless window: the
// progress it shows, how many bar frames it draws for given costs (a fake
// clock stands in for the renderer's speed), how failed rows and programs are
// reported, and leaving in the middle of it.
//
// The soundtrack renderer runs a trivial stand-in synthesizer
// (MIRELDA_SYNTH_FILE): the real one takes minutes for the whole song here.

#define GL_GLEXT_PROTOTYPES
#include "audio/soundtrack.h"
#include "gpu/shader_reload.h"
#include "gpu/shader_tables.h"
#include "platform/gl.h"
#include "platform/demo_settings.h"
#include "show/loading_sequence.h"

#include <SDL2/SDL.h>
#include "tests/support/scratch.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void useStandInSynthesizer()
{
    const fs::path file = scratchFolder("loading") / "stand-in.frag";
    std::ofstream(file) << "#version 130\nvoid main() { gl_FragColor = vec4(.5); }\n";
    setenv("MIRELDA_SYNTH_FILE", file.c_str(), 1);
}

void useBlockSize(int size)
{
    demoSettings.sfxTextureSize = float(size);
    demoSettings.samplesPerBlock = size * size;
}

// A renderer of fixed speed, as seen by the pacing's clock. The clock is read
// once at the end of every unit of work (after the unit changed the progress)
// and once more after each bar frame drawn (the progress unchanged): the fake
// advances by the unit's cost or by the bar frame's cost accordingly. It also
// records the progress at the end of every unit.
struct FakeRenderer {
    std::function<double(int unit)> unitCost; // unit 0 is the work before the first frame
    double barFrameCost = 0.0;
    double now = 0.0;
    int units = -1; // unit ends seen, minus one
    float lastProgress = -1.0f;
    std::vector<float> progressAtUnitEnd;
};
FakeRenderer fake;

double fakeClock()
{
    if (fake.units < 0) { // the start of the phase
        fake.units = 0;
        fake.lastProgress = loadingProgress;
        return fake.now;
    }
    const bool unitEnd = loadingProgress != fake.lastProgress || fake.progressAtUnitEnd.empty();
    if (unitEnd) {
        fake.now += fake.unitCost(int(fake.progressAtUnitEnd.size()));
        fake.progressAtUnitEnd.push_back(loadingProgress);
        fake.lastProgress = loadingProgress;
    } else {
        fake.now += fake.barFrameCost;
    }
    return fake.now;
}

// Row and program entries as the show starts with them: nothing compiled or
// linked yet. Tests that change the tables put them back through this.
struct SavedTables {
    std::vector<ShaderEntry> rows{shaderTable, shaderTable + shaderCount};
    std::vector<ProgramEntry> programs{programTable, programTable + programCount};
};

class LoadingSequence : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        useStandInSynthesizer();
        saved = new SavedTables;
    }

    void SetUp() override
    {
        std::copy(saved->rows.begin(), saved->rows.end(), shaderTable);
        std::copy(saved->programs.begin(), saved->programs.end(), programTable);
        loadingProgress = 0.0f;
        loadingBarShown = true;
        fake = FakeRenderer{};
        fake.unitCost = [](int) { return 0.0; };
        loadingClock = fakeClock;
    }

    void TearDown() override
    {
        std::copy(saved->rows.begin(), saved->rows.end(), shaderTable);
        std::copy(saved->programs.begin(), saved->programs.end(), programTable);
    }

    // Runs the phase and returns what it printed.
    static std::string load(bool withSoundtrack)
    {
        testing::internal::CaptureStdout();
        runLoadingSequence(withSoundtrack, false);
        return testing::internal::GetCapturedStdout();
    }

    static SavedTables* saved;
};
SavedTables* LoadingSequence::saved = nullptr;

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Where bar frames cost nothing next to the work, every unit ends with one:
// 61 + 17 at blocks of 512 x 512. The progress reaches 0.2 with the last
// program and ends a little above 0.75, never at a full bar.
TEST_F(LoadingSequence, AFastRendererDrawsTheBarAfterEveryUnitAndTheProgressEndsAtThreeQuarters)
{
    useBlockSize(512);
    const std::string out = load(true);

    EXPECT_EQ(blockCount, 17);
    EXPECT_EQ(loadingBarStats.framesDrawn, 78);
    EXPECT_EQ(loadingBarStats.framesSkipped, 0);
    ASSERT_EQ(fake.progressAtUnitEnd.size(), 78u);
    EXPECT_EQ(fake.progressAtUnitEnd[0], 0.0f) << "the first frame shows an empty bar";
    EXPECT_NEAR(fake.progressAtUnitEnd[58], 0.2f, 1e-6f) << "after the last program is linked";
    EXPECT_NEAR(fake.progressAtUnitEnd[59], 0.225f, 1e-6f) << "after the font";
    EXPECT_NEAR(fake.progressAtUnitEnd[60], 0.25f, 1e-6f) << "after the renderer's set-up";
    for (size_t i = 1; i < 78; ++i)
        EXPECT_GT(fake.progressAtUnitEnd[i], fake.progressAtUnitEnd[i - 1]) << "unit " << i;
    EXPECT_EQ(loadingProgress, fake.progressAtUnitEnd.back());
    EXPECT_NEAR(loadingProgress, 0.7500003f, 1e-7f);
    EXPECT_GT(loadingProgress, 0.75f);

    // Of this phase's own messages only the two bar lines and the font line.
    EXPECT_EQ(out.rfind("++++ Creating Loading bar.\n++++ Loading bar created.\nfont texture width is: 26\n", 0), 0u)
        << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_EQ(count(out, "Rendering SFX block "), 17u);
}

// A renderer whose bar frames cost more than most units of work. A frame is
// drawn first and last, and otherwise once the work since the last frame has
// cost at least as much as that frame; messages are handled after every unit
// all the same. Costs are whole binary fractions so the sums are exact.
TEST_F(LoadingSequence, ASlowRendererSkipsBarFramesThatCostMoreThanTheWorkSinceTheLast)
{
    useBlockSize(512);
    struct Case {
        const char* renderer;
        double barFrame, row, link, block;
        int expectedFrames;
    };
    const Case cases[] = {
        // Bar frames of a millisecond: every one drawn, however small the work.
        {"graphics card", 1.0 / 1024, 1.0 / 8192, 1.0 / 1024, 1.0 / 128, 78},
        // 2 s frames: the first; after row 31 (32 rows of 1/16 s); after
        // links 1, 5 and 9 (the 16 rows left and 4 links of 1/2 s each time);
        // then after every block of 8 s.
        {"software, small window", 2.0, 1.0 / 16, 1.0 / 2, 8.0, 1 + 1 + 3 + 17},
        // 20 s frames: the first, then after blocks 1, 4, 7, 10 and 13 (the
        // 8.126 s of compiles, links, font and set-up, then 8 s a block), and
        // the last after block 16.
        {"software, large window", 20.0, 1.0 / 16, 1.0 / 2, 8.0, 1 + 5 + 1},
    };
    for (const Case& c : cases) {
        SetUp();
        fake.barFrameCost = c.barFrame;
        fake.unitCost = [c](int unit) {
            if (unit == 0) // linking the bar's program
                return c.link;
            if (unit <= 48)
                return c.row;
            if (unit <= 58)
                return c.link;
            if (unit == 59) // the font
                return 1.0 / 1024;
            if (unit == 60) // the renderer's set-up
                return 1.0 / 8;
            return c.block;
        };
        load(true);
        EXPECT_EQ(fake.progressAtUnitEnd.size(), 78u) << c.renderer;
        EXPECT_EQ(loadingBarStats.framesDrawn, c.expectedFrames) << c.renderer;
        EXPECT_EQ(loadingBarStats.framesDrawn + loadingBarStats.framesSkipped, 78) << c.renderer;
        EXPECT_DOUBLE_EQ(loadingBarStats.barSeconds, c.expectedFrames * c.barFrame) << c.renderer;
        EXPECT_LE(loadingBarStats.barSeconds, loadingBarStats.workSeconds + 2 * c.barFrame) << c.renderer;
    }

    // Headless: nobody sees the bar, so even a free frame is not drawn.
    SetUp();
    loadingBarShown = false;
    load(false);
    EXPECT_EQ(loadingBarStats.framesDrawn, 0);
    EXPECT_EQ(loadingBarStats.framesSkipped, 60) << "1 + 48 + 10 + 1 units without the soundtrack";
}

TEST(LoadingBarPacing, FirstAndLastAlwaysCheapFramesAlwaysOthersWhenTheWorkCoversThem)
{
    struct Case {
        double frameCost, workSince;
        bool firstOrLast, due;
    };
    const Case cases[] = {
        {5.0, 0.0, true, true},   {5.0, 4.9, false, false}, {5.0, 5.0, false, true},
        {5.0, 7.0, false, true},  {0.02, 0.0, false, true}, {cheapBarFrameSeconds, 0.0, false, true},
        {0.03, 0.029, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadingBarFrameDue(c.frameCost, c.workSince, c.firstOrLast), c.due)
            << c.frameCost << " " << c.workSince << " " << c.firstOrLast;
}

// A row that fails to compile is reported once, in the batch after all rows,
// in row order, however many programs use it; every program that fails to
// link is reported in the batch after all programs, and the bar's program
// also right after its first link. Loading goes on to the end.
TEST_F(LoadingSequence, FailedRowsAndProgramsAreReportedOnceInTheirBatchAndLoadingGoesOn)
{
    // Rows 7 (dcircle, in programs 2 and 4) and 36 (stroke, in programs 1, 2
    // and 4) do not compile; each names its own undeclared identifier.
    const char* brokenSeven = "#version 130\nvoid dcircle(in vec2 x, out float d) { d = brokenRowSeven; }\n";
    const char* brokenThirtySix = "void stroke(in float d0, in float s, out float d) { d = brokenRowThirtySix; }\n";
    shaderTable[7].source = brokenSeven;
    shaderTable[36].source = brokenThirtySix;
    std::string out = load(false);

    const size_t created = out.find("++++ Loading bar created.\n");
    const size_t seven = out.find("brokenRowSeven"), thirtySix = out.find("brokenRowThirtySix");
    ASSERT_NE(created, std::string::npos) << out;
    EXPECT_EQ(count(out, "    Compiler Error. Log:\n"), 2u) << out;
    EXPECT_EQ(count(out, "brokenRowSeven"), 1u) << out;
    EXPECT_EQ(count(out, "brokenRowThirtySix"), 1u) << out;
    EXPECT_LT(created, seven);
    EXPECT_LT(seven, thirtySix) << "in row order";
    EXPECT_EQ(count(out, "    Linker Error. Log:\n"), 3u) << "programs 1, 2 and 4:\n" << out;
    EXPECT_LT(thirtySix, out.find("    Linker Error. Log:\n")) << "compile errors before link errors";
    EXPECT_NE(out.find("font texture width is: 26\n"), std::string::npos) << "loading goes on";
    EXPECT_EQ(loadingBarStats.framesDrawn, 2 + shaderCount + programCount) << "60 for the show's tables";
    for (int program : {1, 2, 4})
        EXPECT_NE(programTable[program].status, 1) << program;
    for (int program : {0, 3, 5, 6, 7, 8, 9})
        EXPECT_EQ(programTable[program].status, 1) << program;

    // The bar's program without dlinesegment, and the post-process program
    // without scale: every row compiles, neither program links.
    SetUp();
    const uint16_t barWithoutSegment[] = {38, 30, 27, 35, 21, 6, 37, 0};
    const uint16_t postProcessWithoutScale[] = {41, 28};
    programTable[loadingBarProgram].shaderRows = barWithoutSegment;
    programTable[loadingBarProgram].shaderCount = 8;
    programTable[postProcessProgram].shaderRows = postProcessWithoutScale;
    programTable[postProcessProgram].shaderCount = 2;
    out = load(false);

    const size_t creating = out.find("++++ Creating Loading bar.\n");
    const size_t barCreated = out.find("++++ Loading bar created.\n");
    const size_t firstLinkError = out.find("    Linker Error. Log:\n");
    ASSERT_NE(barCreated, std::string::npos) << out;
    EXPECT_EQ(count(out, "    Compiler Error. Log:\n"), 0u) << out;
    EXPECT_EQ(count(out, "    Linker Error. Log:\n"), 3u) << out;
    EXPECT_LT(creating, firstLinkError);
    EXPECT_LT(firstLinkError, barCreated) << "the bar's program is reported right after its first link";
    EXPECT_EQ(count(out.substr(0, barCreated), "`dlinesegment'"), 1u) << out;
    const std::string batch = out.substr(barCreated);
    EXPECT_EQ(count(batch, "`dlinesegment'"), 1u) << out;
    EXPECT_EQ(count(batch, "`scale'"), 1u) << out;
    EXPECT_LT(batch.find("`dlinesegment'"), batch.find("`scale'")) << "in program order";
    EXPECT_NE(out.find("font texture width is: 26\n"), std::string::npos) << "loading goes on";
}

// Escape, the right mouse button and closing the window end the program at
// once with code 0, wherever loading is and whether the bar is drawn or not.
// The event is pushed from the pacing's clock at the end of a unit; the clock
// is read again only if the program goes on, and then ends it with code 4.
SDL_Event pendingEvent;
float leaveAtProgress = 0.0f;
bool eventPushed = false;

double pushingClock()
{
    if (eventPushed) {
        std::fprintf(stderr, "still loading after the event\n");
        std::_Exit(4);
    }
    if (loadingProgress >= leaveAtProgress) {
        SDL_PushEvent(&pendingEvent);
        eventPushed = true;
    }
    return 0.0;
}

[[noreturn]] void loadThenFail(SDL_Event event, float atProgress, bool barShown)
{
    useStandInSynthesizer();
    useBlockSize(512);
    pendingEvent = event;
    leaveAtProgress = atProgress;
    loadingBarShown = barShown;
    loadingClock = pushingClock;
    runLoadingSequence(true, false);
    std::_Exit(3); // loading ended without leaving
}

SDL_Event keyDown(SDL_Keycode key)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    return event;
}

// Shader objects alive in the driver, found by their names.
int liveShaderObjects()
{
    int live = 0;
    for (GLuint name = 1; name < 4096; ++name)
        live += glIsShader(name) ? 1 : 0;
    return live;
}

// After loading, the driver holds no row's shader object and nothing of the
// synthesizer, and every program is linked all the same. Rows edited live
// keep their objects: a changed row is linked again with the others.
TEST_F(LoadingSequence, WhatOnlyLoadingUsedIsDeletedUnlessRowsAreEditedLive)
{
    useBlockSize(512);
    load(true);
    EXPECT_EQ(liveShaderObjects(), 0);
    for (const ShaderEntry& row : shaderTable)
        EXPECT_EQ(row.handle, 0u);
    for (const ProgramEntry& program : programTable)
        EXPECT_TRUE(program.status == 1 && glIsProgram(program.handle));
    EXPECT_EQ(sfxProgram, 0u);
    EXPECT_EQ(sfxShader, 0u);
    EXPECT_EQ(sequenceTexture, 0u);

    std::string error;
    ASSERT_TRUE(readRowsFromFolder(MIRELDA_SHADER_DIR, error)) << error;
    SetUp();
    load(false);
    EXPECT_EQ(liveShaderObjects(), shaderCount);
    for (const ShaderEntry& row : shaderTable)
        EXPECT_TRUE(glIsShader(row.handle));
}

TEST(LoadingSequenceDeathTest, EscapeRightButtonAndClosingTheWindowLeaveAtOnceWithCodeZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SDL_Event rightButton{};
    rightButton.type = SDL_MOUSEBUTTONDOWN;
    rightButton.button.button = SDL_BUTTON_RIGHT;
    SDL_Event closed{};
    closed.type = SDL_QUIT;

    // During the soundtrack's blocks, with the bar drawn.
    EXPECT_EXIT(loadThenFail(keyDown(SDLK_ESCAPE), 0.3f, true), testing::ExitedWithCode(0), "");
    // While the rows compile, with and without the bar.
    EXPECT_EXIT(loadThenFail(keyDown(SDLK_ESCAPE), 0.01f, false), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(loadThenFail(rightButton, 0.01f, false), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(loadThenFail(closed, 0.01f, true), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(loadThenFail(closed, 0.01f, false), testing::ExitedWithCode(0), "");
}

} // namespace
