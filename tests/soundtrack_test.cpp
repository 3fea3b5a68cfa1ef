// The GPU soundtrack renderer: set-up, where each pixel of a block lands in
// the sample buffer, the conversion to signed samples, and mute.

#define GL_GLEXT_PROTOTYPES
#include "audio/soundtrack.h"
#include "data/sequence_data.h"
#include "platform/demo_settings.h"
#include "platform/gl.h"
#include "platform/gl_entry_points.h"
#include "show/loading_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Each test sets the renderer up anew; the buffer of the previous set-up is
// given back first.
void chooseBlockSize(int size, bool mute = false)
{
    std::free(sampleBuffer);
    sampleBuffer = nullptr;
    demoSettings.sfxTextureSize = float(size);
    demoSettings.samplesPerBlock = size * size;
    demoSettings.mute = mute ? 1 : 0;
}

// Builds a stand-in for the synthesizer with the same uniforms; `body`
// assigns gl_FragColor.
uint32_t buildProgram(const std::string& body)
{
    std::string source = "#version 130\n"
                         "uniform float iSampleRate, iBlockOffset, iTexSize, iSequenceWidth;\n"
                         "uniform sampler2D iSequence;\n"
                         "void main() {\n" +
                         body + "\n}\n";
    const char* text = source.c_str();
    uint32_t shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    uint32_t program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, 1);
    return program;
}

// Makes renderSoundtrackBlock draw with `program` instead of the synthesizer.
void useInsteadOfSynthesizer(uint32_t program)
{
    const char* names[6] = {"iSampleRate", "iBlockOffset", "iVolume", "iTexSize", "iSequence", "iSequenceWidth"};
    sfxProgram = program;
    for (int i = 0; i < 6; ++i)
        sfxUniformLocations[i] = glGetUniformLocation(program, names[i]);
}

int16_t sample(int frame, int channel)
{
    return sampleBuffer[2 * size_t(frame) + size_t(channel)];
}

TEST(Soundtrack, BlockCountsAndTotalsForEveryBlockSize)
{
    struct {
        int size, blocks, frames;
    } sizes[] = {{128, 272, 4456448}, {256, 68, 4456448}, {512, 17, 4456448}, {1024, 5, 5242880}};
    for (const auto& s : sizes) {
        SCOPED_TRACE("S = " + std::to_string(s.size));
        chooseBlockSize(s.size);
        float before = loadingProgress;
        setupSoundtrack();
        EXPECT_EQ(blockCount, s.blocks);
        EXPECT_EQ(totalFrames, s.frames);
        EXPECT_FLOAT_EQ(loadingProgress, float(double(before) + 0.025));
        bool allZero = true;
        for (size_t i = 0; i < 2 * size_t(totalFrames); ++i)
            allZero = allZero && sampleBuffer[i] == 0;
        EXPECT_TRUE(allZero);

        // State left behind: the synthesizer current, the window bound,
        // alignment 4 both ways, every uniform but iVolume found.
        GLint current = 0, framebuffer = -1, pack = 0, unpack = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
        EXPECT_EQ(uint32_t(current), sfxProgram);
        EXPECT_EQ(framebuffer, 0);
        EXPECT_EQ(pack, 4);
        EXPECT_EQ(unpack, 4);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(sfxUniformLocations[i] >= 0, i != 2) << "uniform " << i;

        GLint width = 0;
        glBindTexture(GL_TEXTURE_2D, sequenceTexture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, 64);
        std::vector<unsigned char> uploaded(sequenceDataSize);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, uploaded.data());
        EXPECT_TRUE(std::equal(uploaded.begin(), uploaded.end(), sequenceData)) << "the song image, byte for byte";
    }
}

TEST(Soundtrack, PixelsLandAtTheirFramesAsSignedSamples)
{
    // The stand-in writes pixel x as the left word and y (from the bottom)
    // as the right word, both offset by the block number times 1024.
    const std::string body =
        "float block = iBlockOffset / (iTexSize * iTexSize);\n"
        "vec2 words = floor(gl_FragCoord.xy) + 1024. * block;\n"
        "gl_FragColor = vec4(mod(words.x, 256.), floor(words.x / 256.), mod(words.y, 256.), floor(words.y / 256.)) / 255.;";
    for (int size : {128, 256}) {
        SCOPED_TRACE("S = " + std::to_string(size));
        chooseBlockSize(size);
        setupSoundtrack();
        useInsteadOfSynthesizer(buildProgram(body));
        const int block = 3, perBlock = size * size;
        float before = loadingProgress;
        renderSoundtrackBlock(block);
        EXPECT_FLOAT_EQ(loadingProgress, float(0.5 / blockCount + double(before)));

        int wrong = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                int frame = block * perBlock + x + size * y;
                wrong += sample(frame, 0) != x + 1024 * block - 32768;
                wrong += sample(frame, 1) != y + 1024 * block - 32768;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(sample(block * perBlock - 1, 0), 0) << "the block before is untouched";
        EXPECT_EQ(sample((block + 1) * perBlock, 1), 0) << "the block after is untouched";

        GLint viewport[4] = {}, framebuffer = 0;
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        EXPECT_EQ(viewport[2], size);
        EXPECT_EQ(viewport[3], size);
        EXPECT_EQ(uint32_t(framebuffer), sfxFramebuffer);
    }
}

TEST(Soundtrack, UniformsOfABlock)
{
    chooseBlockSize(256);
    setupSoundtrack();
    renderSoundtrackBlock(5);
    float rate = 0, offset = 0, size = 0, width = 0;
    GLint unit = -1;
    glGetUniformfv(sfxProgram, sfxUniformLocations[0], &rate);
    glGetUniformfv(sfxProgram, sfxUniformLocations[1], &offset);
    glGetUniformfv(sfxProgram, sfxUniformLocations[3], &size);
    glGetUniformiv(sfxProgram, sfxUniformLocations[4], &unit);
    glGetUniformfv(sfxProgram, sfxUniformLocations[5], &width);
    EXPECT_EQ(rate, 44100.0f);
    EXPECT_EQ(offset, 5.0f * 65536.0f);
    EXPECT_EQ(size, 256.0f);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(width, 64.0f);
}

TEST(Soundtrack, SilenceIsStoredAsMinusOneAndMuteAsZero)
{
    // The song's last note has faded by 100 s and the synthesizer is silent
    // after 102.4749 s; only S = 1024 renders that far. The same stretch is
    // rendered here at S = 128 as block 275 (102.17 ... 102.54 s), into a
    // buffer made long enough for it: silence throughout, stored as -1.
    chooseBlockSize(128);
    setupSoundtrack();
    const int lastBlock = 275, perBlock = 16384;
    std::free(sampleBuffer);
    sampleBuffer = static_cast<int16_t*>(std::calloc(size_t(lastBlock + 1) * perBlock * 2, sizeof(int16_t)));
    renderSoundtrackBlock(lastBlock);
    int notMinusOne = 0;
    for (int frame = lastBlock * perBlock; frame < (lastBlock + 1) * perBlock; ++frame)
        notMinusOne += (sample(frame, 0) != -1) + (sample(frame, 1) != -1);
    EXPECT_EQ(notMinusOne, 0);

    chooseBlockSize(128, true);
    setupSoundtrack();
    for (int block : {0, 100}) {
        renderSoundtrackBlock(block);
        int nonZero = 0;
        for (size_t i = 0; i < 2 * size_t(totalFrames); ++i)
            nonZero += sampleBuffer[i] != 0;
        EXPECT_EQ(nonZero, 0) << "block " << block;
    }
    demoSettings.mute = 0;
}

} // namespace
