#include "audio/soundtrack.h"

#include "audio/show_state.h"
#include "data/sequence_data.h"
#include "gpu/screen_target.h"
#include "gpu/shader_tables.h"
#include "platform/console.h"
#include "platform/demo_settings.h"
#include "platform/demo_window.h"
#include "platform/gl_entry_points.h"
#include "platform/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

int blockCount = 0;
int totalFrames = 0;
int16_t* sampleBuffer = nullptr;

uint32_t sequenceTexture = 0;
uint32_t sfxFramebuffer = 0;
uint32_t sfxShader = 0;
uint32_t sfxProgram = 0;
int32_t sfxUniformLocations[6] = {-1, -1, -1, -1, -1, -1};

namespace {

// The texture the synthesizer draws a block into.
uint32_t sfxTarget = 0;

// Frames drawn between two looks at Ctrl+C: about a third of a second of the
// real synthesizer on a software renderer.
constexpr int stripFrames = 8192;

enum SfxUniform { iSampleRate, iBlockOffset, iVolume, iTexSize, iSequence, iSequenceWidth };
const char* const sfxUniformNames[6] = {"iSampleRate", "iBlockOffset", "iVolume",
                                        "iTexSize",    "iSequence",    "iSequenceWidth"};

void putLittleEndian(uint8_t* at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

// A developer option: the environment variable MIRELDA_SYNTH_FILE names a
// file whose text replaces the built-in synthesizer, for editing it without a
// rebuild and for cheap stand-ins in tests of the renderer around it (the
// real synthesizer takes minutes for the whole song on a software renderer).
// Returns the built-in text when the variable is not set; a file that cannot
// be read ends the process.
const char* synthesizerText()
{
    static std::string replaced;
    const char* file = std::getenv("MIRELDA_SYNTH_FILE");
    if (!file || !*file)
        return sfxSource;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        printMessage("mirelda: MIRELDA_SYNTH_FILE: cannot read %s\n", file);
        leaveDemo(1);
    }
    replaced.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return replaced.c_str();
}

// A developer option: the environment variable MIRELDA_SFX_BLOCKS=FIRST-LAST
// renders only those blocks and leaves the others silent (all values 0), so
// that a stretch of the real soundtrack can be exported in seconds, for
// comparing the synthesizer's bytes between builds. Unset, every block is
// rendered.
bool blockRendered(int block)
{
    static int first = -1, last = -1;
    static bool read = false;
    if (!read) {
        read = true;
        const char* range = std::getenv("MIRELDA_SFX_BLOCKS");
        if (range && *range && std::sscanf(range, "%d-%d", &first, &last) != 2) {
            printMessage("mirelda: MIRELDA_SFX_BLOCKS: expected FIRST-LAST, got %s\n", range);
            leaveDemo(1);
        }
    }
    return first < 0 || (block >= first && block <= last);
}

} // namespace

int soundtrackBlockCount(int samplesPerBlock)
{
    return int(double(sampleRate) * songDuration / double(samplesPerBlock) + 1.0);
}

void setupSoundtrack()
{
    const int size = int(demoSettings.sfxTextureSize);

    printMessage("sequence texture width is: %d\n", sequenceTextureWidth);
    glGenTextures(1, &sequenceTexture);
    glBindTexture(GL_TEXTURE_2D, sequenceTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, sequenceTextureWidth, sequenceTextureWidth, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, sequenceData);

    gl.glGenFramebuffers(1, &sfxFramebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, sfxFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    glGenTextures(1, &sfxTarget);
    glBindTexture(GL_TEXTURE_2D, sfxTarget);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sfxTarget, 0);

    blockCount = soundtrackBlockCount(demoSettings.samplesPerBlock);
    totalFrames = demoSettings.samplesPerBlock * blockCount;
    const size_t values = size_t(channelCount) * size_t(totalFrames);
    sampleBuffer = static_cast<int16_t*>(std::calloc(values, sizeof(int16_t)));
    if (!sampleBuffer) {
        // Without the buffer there is nothing to render into or to play.
        printError("mirelda: out of memory: cannot allocate the %zu-byte soundtrack buffer\n",
                   values * sizeof(int16_t));
        leaveDemo(1);
    }
    for (size_t i = 0; i < values; ++i)
        sampleBuffer[i] = 0;

    const char* source = synthesizerText();
    const GLint sourceLength = GLint(std::strlen(source));
    sfxShader = gl.glCreateShader(GL_FRAGMENT_SHADER);
    sfxProgram = gl.glCreateProgram();
    gl.glShaderSource(sfxShader, 1, &source, &sourceLength);
    gl.glCompileShader(sfxShader);
    printMessage("---> SFX shader:\n");
    dumpShaderLog(sfxShader);

    gl.glAttachShader(sfxProgram, sfxShader);
    gl.glLinkProgram(sfxProgram);
    printMessage("---> SFX program:\n");
    dumpProgramLog(sfxProgram);

    gl.glUseProgram(sfxProgram);
    for (int i = 0; i < 6; ++i)
        sfxUniformLocations[i] = gl.glGetUniformLocation(sfxProgram, sfxUniformNames[i]);
    printMessage("++++ SFX shader created.\n");
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    loadingProgress = float(double(loadingProgress) + 0.025);
}

void renderSoundtrackBlock(int block)
{
    const float size = demoSettings.sfxTextureSize;
    const int samplesPerBlock = demoSettings.samplesPerBlock;
    if (!blockRendered(block)) {
        loadingProgress = float(0.5 / double(blockCount) + double(loadingProgress));
        return;
    }

    gl.glBindFramebuffer(GL_FRAMEBUFFER, sfxFramebuffer);
    gl.glUseProgram(sfxProgram);
    printMessage("Rendering SFX block %d/%d -> %le\n", block, blockCount,
                 double(float(block) * 0.5f / float(blockCount)));
    glViewport(0, 0, GLsizei(size), GLsizei(size));

    gl.glUniform1f(sfxUniformLocations[iVolume], 1.0f);
    gl.glUniform1f(sfxUniformLocations[iSampleRate], float(sampleRate));
    gl.glUniform1f(sfxUniformLocations[iBlockOffset], float(block * samplesPerBlock));
    gl.glUniform1f(sfxUniformLocations[iTexSize], size);
    gl.glUniform1i(sfxUniformLocations[iSequence], 0);
    gl.glUniform1f(sfxUniformLocations[iSequenceWidth], float(sequenceTextureWidth));

    gl.glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sequenceTexture);
    // In strips, so that Ctrl+C is seen within a fraction of a second even
    // where one block of S = 1024 takes most of a minute (a software renderer).
    drawQuadInStrips(int(size), int(size), stripFrames);

    int16_t* frames = sampleBuffer + size_t(channelCount) * size_t(block) * size_t(samplesPerBlock);
    glReadPixels(0, 0, GLsizei(size), GLsizei(size), GL_RGBA, GL_UNSIGNED_BYTE, frames);
    glFlush();

    const size_t values = size_t(channelCount) * size_t(samplesPerBlock);
    if (demoSettings.mute) {
        for (size_t i = 0; i < values; ++i)
            frames[i] = 0;
    } else {
        // Offset-binary words become signed samples: add 0x8000, wrapping.
        for (size_t i = 0; i < values; ++i)
            frames[i] = int16_t(uint16_t(uint16_t(frames[i]) + 0x8000u));
    }
    loadingProgress = float(0.5 / double(blockCount) + double(loadingProgress));
}

void releaseSoundtrackRenderer()
{
    if (glRelease.glDeleteProgram && sfxProgram != 0)
        glRelease.glDeleteProgram(sfxProgram);
    if (glRelease.glDeleteShader && sfxShader != 0)
        glRelease.glDeleteShader(sfxShader);
    if (glRelease.glDeleteFramebuffers && sfxFramebuffer != 0)
        glRelease.glDeleteFramebuffers(1, &sfxFramebuffer);
    if (sfxTarget != 0)
        glDeleteTextures(1, &sfxTarget);
    if (sequenceTexture != 0)
        glDeleteTextures(1, &sequenceTexture);
    sfxProgram = sfxShader = sfxFramebuffer = sfxTarget = sequenceTexture = 0;
}

bool writeSoundtrackFile(const char* fileName, std::string& error)
{
    const uint32_t dataBytes = uint32_t(totalFrames) * uint32_t(channelCount) * 2u;
    std::string_view name = fileName;
    const bool wav = name.size() >= 4 && (name.substr(name.size() - 4) == ".wav" || name.substr(name.size() - 4) == ".WAV");

    OutputFile file;
    int code = openOutputFile(fileName, file);
    if (code != 0) {
        error = std::string("cannot open \"") + fileName + "\" for writing: " + std::strerror(code);
        return false;
    }
    if (wav) {
        // The canonical 44-byte header of a PCM WAV file: 16-bit stereo.
        uint8_t header[44] = {};
        std::memcpy(header, "RIFF", 4);
        putLittleEndian(header + 4, 36u + dataBytes, 4);
        std::memcpy(header + 8, "WAVEfmt ", 8);
        putLittleEndian(header + 16, 16, 4);                                  // format chunk size
        putLittleEndian(header + 20, 1, 2);                                   // PCM
        putLittleEndian(header + 22, uint32_t(channelCount), 2);
        putLittleEndian(header + 24, uint32_t(sampleRate), 4);
        putLittleEndian(header + 28, uint32_t(sampleRate * channelCount * 2), 4); // bytes per second
        putLittleEndian(header + 32, uint32_t(channelCount * 2), 2);              // bytes per frame
        putLittleEndian(header + 34, 16, 2);                                  // bits per sample
        std::memcpy(header + 36, "data", 4);
        putLittleEndian(header + 40, dataBytes, 4);
        code = writeOutputFile(file, header, sizeof header);
    }
    // The samples are kept little-endian in memory as the read-back delivered
    // them, so they go out byte for byte.
    if (code == 0)
        code = writeOutputFile(file, sampleBuffer, dataBytes);
    if (code != 0)
        discardOutputFile(file);
    else
        code = finishOutputFile(file);
    if (code != 0) {
        error = cannotWriteMessage(fileName, code);
        return false;
    }
    return true;
}
