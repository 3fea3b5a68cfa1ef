#pragma once

#include <cstdint>
#include <string>

// The soundtrack, rendered once at load time by the synthesizer shader: every
// pixel of an S x S target is one stereo frame, one block of S x S frames per
// draw, read back into the sample buffer and converted to signed 16-bit PCM.

constexpr int sampleRate = 44100;
constexpr int channelCount = 2;
constexpr double songDuration = 101.0;

// Blocks needed for the song at `samplesPerBlock` frames a block (one more
// than whole blocks fill, so the song's end is always covered).
int soundtrackBlockCount(int samplesPerBlock);

extern int blockCount;  // set by setupSoundtrack
extern int totalFrames; // samplesPerBlock x blockCount

// The whole soundtrack: totalFrames interleaved frames (left, right) of
// signed 16-bit samples at 44100 Hz; 4 x totalFrames bytes.
extern int16_t* sampleBuffer;

// GL objects of the renderer, created once by setupSoundtrack.
extern uint32_t sequenceTexture;
extern uint32_t sfxFramebuffer;
extern uint32_t sfxShader;
extern uint32_t sfxProgram;
// Uniform locations of sfxProgram, in lookup order: iSampleRate,
// iBlockOffset, iVolume, iTexSize, iSequence, iSequenceWidth.
extern int32_t sfxUniformLocations[6];

// The synthesizer's source text (shaders/synth/, embedded at build time).
extern const char* const sfxSource;

// Uploads the song, creates the S x S target (S from demoSettings), allocates
// the zeroed sample buffer and builds the synthesizer program. Needs a current
// GL context; adds 0.025 to loadingProgress.
void setupSoundtrack();

// Renders block `block` (0 ... blockCount - 1) into its frames of the sample
// buffer; adds 0.5 / blockCount to loadingProgress.
void renderSoundtrackBlock(int block);

// Deletes what only rendering the soundtrack uses (the synthesizer's shader
// and program, its target and framebuffer, the sequence texture); the sample
// buffer stays. Their names go back to 0.
void releaseSoundtrackRenderer();

// Writes the sample buffer to `fileName`: the bare samples (the "sfx.raw"
// format), or with a WAV header in front when the name ends in ".wav". A
// file takes the name only when complete (platform/output_file.h). Returns
// false with a message in `error` when the file cannot be written; then no
// part of it is left, and what was under the name stays.
bool writeSoundtrackFile(const char* fileName, std::string& error);
