#pragma once

#include <cstdint>

// One separately compiled fragment shader: a library function (or a small
// group of them) or the main function of a program.
struct ShaderEntry {
    uint32_t handle;    // GL shader object; 0 until compiled
    uint32_t type;      // GL shader type (always GL_FRAGMENT_SHADER)
    const char* source; // the row's GLSL text
    int32_t status;     // GL_COMPILE_STATUS; 1 means compiled
    int32_t logLength;  // GL_INFO_LOG_LENGTH, set when the compile failed
    char* log;          // the info log, set when the compile failed
};

// A uniform the host sets, with its location in the linked program.
struct UniformBinding {
    int32_t location;
    const char* name;
};

// One program: which rows it attaches, in order, and which uniforms the host sets.
struct ProgramEntry {
    uint32_t handle;            // GL program object; 0 until linked
    uint8_t shaderCount;
    uint8_t uniformCount;
    const uint16_t* shaderRows; // rows of shaderTable, in attach order
    UniformBinding* uniforms;   // in the order the host sets them
    int32_t status;             // GL_LINK_STATUS; 1 means linked
    int32_t logLength;          // GL_INFO_LOG_LENGTH, set when linking failed
    char* log;                  // the info log, set when linking failed
};

constexpr int shaderCount = 48;
constexpr int programCount = 10;

extern ShaderEntry shaderTable[shaderCount];
extern ProgramEntry programTable[programCount];

// Program numbers of the program table.
enum ProgramNumber {
    loadingBarProgram = 0,
    logoVantrelProgram = 1,
    textOverlayProgram = 2,
    postProcessProgram = 3,
    finalOutputProgram = 4,
    festraneGraffitiProgram = 5,
    scaleBallsProgram = 6,
    cubeSausageProgram = 7,
    creditsProgram = 8,
    greetingsProgram = 9,
};

// Compiles the row unless it has a GL object already (also after a failure).
void compileShader(ShaderEntry& row);

// Creates a new program object from the entry's rows, links it, records the
// status and log and looks up every uniform location.
void linkProgram(ProgramEntry& entry);

// The location of the binding called `name` in `entry`, or -1 when the entry
// has no such binding.
int32_t uniformLocation(const ProgramEntry& entry, const char* name);

// Print the compile or link result of a GL object.
void dumpShaderLog(uint32_t shader);
void dumpProgramLog(uint32_t program);
