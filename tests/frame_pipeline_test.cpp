// The frame pipeline with test programs in place of the show's main rows:
// each pass writes what it received (its uniforms, the texture on each unit)
// into one row of the picture and copies the rest of its input, so the
// window's final picture tells the order of the passes, what each one read
// and which uniforms it got.

#define GL_GLEXT_PROTOTYPES
#include "gpu/shader_tables.h"
#include "platform/demo_settings.h"
#include "platform/demo_window.h"
#include "platform/gl.h"
#include "show/frame_pipeline.h"
#include "tests/support/gl_test_context.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace {

// The main row of a program: the first it attaches.
int mainRow(int program)
{
    return programTable[program].shaderRows[0];
}

// A record of up to four pixels: x = 0 marks the writer, x = 1 holds a time
// split into whole seconds and two base-255 digits of the fraction, x = 2
// the other uniforms, x = 3 what the font unit holds.
const char* const recordFunctions = R"(
vec4 timeDigits(float t)
{
    float f = fract(t);
    return vec4(floor(t) / 255., floor(f * 255.) / 255., fract(f * 255.), 1.);
}
)";

std::string faderUniforms()
{
    std::string text;
    for (int k = 0; k < 8; ++k)
        text += "uniform float iFader" + std::to_string(k) + ";\n";
    return text;
}

std::string sceneSource(int scene)
{
    return "#version 130\nuniform float iTime;\nuniform vec2 iResolution;\n" + faderUniforms() + recordFunctions +
           "void main()\n{\n    int x = int(gl_FragCoord.x);\n"
           "    float faders = iFader0 + iFader1 + iFader2 + iFader3 + iFader4 + iFader5 + iFader6 + iFader7;\n"
           "    vec4 col = vec4(" + std::to_string(scene + 1) + ". / 255., 0., 0., 1.);\n"
           "    if(x == 1) col = timeDigits(iTime);\n"
           "    if(x == 2) col = vec4(iResolution / 255., faders, 1.);\n"
           "    gl_FragColor = col;\n}\n";
}

// A screen pass: copies its input from unit 0, and writes its own record into
// picture row `row`.
std::string passSource(int row, const std::string& uniforms, const std::string& others, const std::string& font)
{
    return "#version 130\n" + uniforms + recordFunctions +
           "void main()\n{\n    ivec2 p = ivec2(gl_FragCoord.xy);\n"
           "    vec4 col = texture(iChannel0, gl_FragCoord.xy / iResolution);\n"
           "    if(p.y == " + std::to_string(row) + ") {\n"
           "        if(p.x == 0) col = vec4(" + std::to_string(10 * row) + ". / 255., 0., 0., 1.);\n"
           "        if(p.x == 1) col = timeDigits(iTime);\n"
           "        if(p.x == 2) col = " + others + ";\n"
           "        if(p.x == 3) col = " + font + ";\n"
           "    }\n    gl_FragColor = col;\n}\n";
}

// Sources must outlive the table that points at them.
std::string testSources[shaderCount];

class FramePipeline : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (int scene = 0; scene < sceneCount; ++scene)
            testSources[mainRow(timeline[scene].program)] = sceneSource(scene);
        testSources[mainRow(postProcessProgram)] = passSource(
            1, "uniform float iFSAA;\nuniform vec2 iResolution;\nuniform sampler2D iChannel0;\nuniform float iTime;\n",
            "vec4(iFSAA / 255., iResolution / 255., 1.)", "vec4(0., 0., 0., 1.)");
        testSources[mainRow(textOverlayProgram)] = passSource(
            2,
            "uniform float iFontWidth;\nuniform float iTime;\nuniform vec2 iResolution;\nuniform sampler2D iChannel0;\n"
            "uniform sampler2D iFont;\nuniform float iFSAA;\n",
            "vec4(iFSAA / 255., iFontWidth / 255., iResolution.x / 255., 1.)", "texelFetch(iFont, ivec2(0), 0)");
        testSources[mainRow(finalOutputProgram)] = passSource(
            3,
            "uniform float iFontWidth;\nuniform float iTime;\nuniform vec2 iResolution;\nuniform sampler2D iChannel0;\n"
            "uniform sampler2D iFont;\nuniform int iShowDebugInfo;\n",
            "vec4(float(iShowDebugInfo) / 255., iFontWidth / 255., iResolution.y / 255., 1.)",
            "texelFetch(iFont, ivec2(0), 0)");
        for (int row = 0; row < shaderCount; ++row)
            if (!testSources[row].empty()) {
                shaderTable[row].source = testSources[row].c_str();
                shaderTable[row].handle = 0;
            }
        for (ProgramEntry& program : programTable)
            linkProgram(program);

        createScreenTarget();
        // A font texture whose first texel is known.
        const unsigned char texel[4] = {11, 22, 33, 44};
        glGenTextures(1, &fontTexture);
        glBindTexture(GL_TEXTURE_2D, fontTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        glViewport(0, 0, screenWidth, screenHeight);
        demoSettings.fsaa = 16;
    }

    void SetUp() override
    {
        for (int p = 0; p < programCount; ++p)
            ASSERT_EQ(programTable[p].status, 1) << "program " << p << ":\n" << programTable[p].log;
    }

    // The window's picture, bottom row first.
    static std::array<unsigned char, 4> windowPixel(int x, int y)
    {
        std::array<unsigned char, 4> pixel{};
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return pixel;
    }

    static double timeAt(int y)
    {
        auto p = windowPixel(1, y);
        return p[0] + (p[1] + p[2] / 255.0) / 255.0;
    }
};

TEST_F(FramePipeline, EveryPassGetsItsUniformsAndTheImageOfThePassBefore)
{
    struct Case {
        double t;
        const char* name;
        double sceneTime;
    };
    const Case cases[] = {
        {0.0, "Logo Vantrel", 0.0},
        {11.999, "Logo Vantrel", 11.999},
        {12.0, "Festrane Graffiti", 0.0},
        {40.0, "Scale Balls", 40.0 - 35.83209991455078},
        {58.69, "Cube Sausage", 58.69 - 58.68920135498047},
        {85.0, "Greetings", 85.0 - 81.54630279541016},
        {92.98, "Credits", 0.0051007},
        {101.0, "Credits", 101.0 - 92.97489929199219},
    };
    for (const Case& named : cases) {
        SCOPED_TRACE("t = " + std::to_string(named.t));
        // Each scene's record starts with its index + 1 (sceneSource).
        const struct {
            double t;
            int scene;
            double sceneTime;
        } c = {named.t, sceneNamed(named.name), named.sceneTime};
        ASSERT_GE(c.scene, 0) << named.name;
        currentTime = c.t;
        showDebugInfo = c.scene % 2;
        ASSERT_TRUE(renderFrame());

        // Row 0 is the scene's record, untouched by the screen passes.
        EXPECT_EQ(windowPixel(0, 0)[0], c.scene + 1);
        EXPECT_NEAR(timeAt(0), c.sceneTime, 2e-5) << "scene time";
        auto scene = windowPixel(2, 0);
        EXPECT_EQ(scene[0], 64);
        EXPECT_EQ(scene[1], 36);
        EXPECT_EQ(scene[2], 0) << "faders are 0";
        // The scene's colour reaches every row the passes leave alone.
        EXPECT_EQ(windowPixel(0, 20)[0], c.scene + 1);

        // Rows 1, 2, 3: post-process, overlay and final, each with show time.
        for (int row = 1; row <= 3; ++row) {
            EXPECT_EQ(windowPixel(0, row)[0], 10 * row) << "pass of row " << row << " did not reach the window";
            EXPECT_NEAR(timeAt(row), c.t, 2e-5) << "row " << row;
        }
        auto post = windowPixel(2, 1);
        EXPECT_EQ(post[0], 16) << "iFSAA";
        EXPECT_EQ(post[1], 64);
        EXPECT_EQ(post[2], 36);
        auto overlay = windowPixel(2, 2);
        EXPECT_EQ(overlay[0], 16) << "iFSAA";
        EXPECT_EQ(overlay[1], 26) << "iFontWidth";
        EXPECT_EQ(overlay[2], 64);
        auto final = windowPixel(2, 3);
        EXPECT_EQ(final[0], showDebugInfo);
        EXPECT_EQ(final[1], 26);
        EXPECT_EQ(final[2], 36);
        for (int row : {2, 3}) {
            auto font = windowPixel(3, row);
            EXPECT_EQ(font[0], 11) << "font on unit 1, row " << row;
            EXPECT_EQ(font[1], 22);
            EXPECT_EQ(font[2], 33);
        }
    }
    showDebugInfo = 0;
}

TEST_F(FramePipeline, LeavesUnitOneEmptyAfterTheFrame)
{
    currentTime = 20.0;
    ASSERT_TRUE(renderFrame());
    GLint active = 0, bound = -1;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(active, GL_TEXTURE1);
    EXPECT_EQ(bound, 0);
}

TEST_F(FramePipeline, NothingIsDrawnPastTheEnd)
{
    currentTime = 101.0;
    ASSERT_TRUE(renderFrame()) << "101.0 itself is still drawn";
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    currentTime = std::nextafter(101.0, 200.0);
    EXPECT_FALSE(renderFrame());
    glFinish();
    auto pixel = windowPixel(5, 5);
    EXPECT_EQ(pixel[0], 51);
    EXPECT_EQ(pixel[1], 51);
}

// A program that failed to link draws nothing: its pass is left out and its
// target keeps the last frame's picture. (GL keeps the program before it
// current when asked to use an unlinked one, which would draw the scene's
// record over the post-process pass's.)
TEST_F(FramePipeline, AProgramThatDidNotLinkDrawsNothing)
{
    currentTime = 40.0;
    ASSERT_TRUE(renderFrame());
    ASSERT_NEAR(timeAt(1), 40.0, 2e-5);

    programTable[postProcessProgram].status = 0;
    currentTime = 12.5;
    const bool drawn = renderFrame();
    programTable[postProcessProgram].status = 1;
    ASSERT_TRUE(drawn);
    EXPECT_EQ(windowPixel(0, 1)[0], 10) << "the post-process record of the frame before, not a scene's";
    EXPECT_NEAR(timeAt(1), 40.0, 2e-5) << "row 1 as the last frame left it";
    EXPECT_NEAR(timeAt(2), 12.5, 2e-5) << "the passes after it draw as usual";
    EXPECT_NEAR(timeAt(3), 12.5, 2e-5);
}

TEST_F(FramePipeline, ScreenTargetsAreTwoTexturesOfTheScreenSize)
{
    ASSERT_NE(screenTexture[0], screenTexture[1]);
    for (uint32_t texture : screenTexture) {
        GLint width = 0, height = 0, filter = 0, wrap = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        EXPECT_EQ(width, testScreenWidth);
        EXPECT_EQ(height, testScreenHeight);
        EXPECT_EQ(filter, GL_LINEAR);
        EXPECT_EQ(wrap, GL_REPEAT);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(FramePipeline, PumpReportsAClosedWindowAndHandlesKeys)
{
    showDebugInfo = 0;
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&key);
    EXPECT_EQ(pumpMessages(), 1);
    EXPECT_EQ(showDebugInfo, 1);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    SDL_PushEvent(&key);
    EXPECT_EQ(pumpMessages(), 0);
    EXPECT_EQ(showDebugInfo, 1) << "events behind the quit stay queued";
    EXPECT_EQ(pumpMessages(), 1);
    EXPECT_EQ(showDebugInfo, 0);
}

} // namespace
