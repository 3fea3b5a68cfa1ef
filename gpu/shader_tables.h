#pragma once

#include "gpu/shader_text.h"

#include <cstdint>
#include <string>
#include <string_view>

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

// The counts, the program numbers (loadingBarProgram, ...), each program's
// rows and uniform names, the names each pass of the host sets uniforms by
// (scenePass::iTime, ...) and the timeline, generated from shaders/rows.txt
// and shaders/programs.txt.
#include "generated/show_tables.h"

extern ShaderEntry shaderTable[shaderCount];
extern ProgramEntry programTable[programCount];

// Where each line of a row's text came from (see gpu/shader_text.h); compile
// logs of a row are told in these terms. Rows read at run time get their own.
struct RowLineMap {
    const SourceLines* lines;
    int count;
};
extern RowLineMap shaderRowLines[shaderCount];

// Included files that are not in the shader folder (generated at build time),
// by the name the rows include them with; ends with a null name.
struct BuiltInInclude {
    const char* name;
    const char* text;
};
extern const BuiltInInclude builtInIncludes[];

// Compiles the row unless it has a GL object already (also after a failure).
void compileShader(ShaderEntry& row);

// Creates a new program object from the entry's rows, links it, records the
// status and log and looks up every uniform location.
void linkProgram(ProgramEntry& entry);

// Detaches every row from the table's programs and deletes the rows' shader
// objects (their handles back to 0, status and log kept). A linked program
// keeps all it needs; a row's object, which holds its compiled text in the
// driver, only serves linking. For when no program is linked again.
void releaseShaderRows();

// The location of the binding called `name` in `entry`, or -1 when the entry
// has no such binding.
int32_t uniformLocation(const ProgramEntry& entry, const char* name);

// Prints a warning for every binding of a linked program that none of its
// rows declares (a misspelt or forgotten uniform: setting it does nothing).
// Bindings that a row declares but does not use stay silent.
void printUndeclaredUniforms(const ProgramEntry& entry);

// Prints a warning for every uniform a linked program uses (an active
// uniform) that it has no binding for, naming the row whose text declares it:
// the host never sets it, so it keeps its initial value. Built-in gl_ state is
// left out; an array or a struct is told once, by the name its row declares.
void printUnboundUniforms(const ProgramEntry& entry);

// A test hook: the environment variable MIRELDA_BREAK_ROW=N makes row N's
// text end in an "#error" line, so that the driver refuses that row as it
// would refuse a broken one. Returns false with a message in `error` when the
// value names no row; does nothing when the variable is not set.
bool breakRowForTests(std::string& error);

// Print the compile or link result of a GL object.
void dumpShaderLog(uint32_t shader);
void dumpProgramLog(uint32_t program);
