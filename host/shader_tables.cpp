/*
 * Keeps the table of fragment shader rows and the programs built from them, and compiles and links
 * them on demand. Each program lists rows of shaderTable by index. linkProgram compiles any listed
 * row that has no GL object yet and attaches it, so a row shared by several programs is compiled
 * once and reused. Compile and link status, plus the info log on failure, are stored in the
 * entries, and linking also fills each program's uniform locations. The dump functions query a GL
 * object afresh and print its status, with the log when it failed.
 */
#include "host/shader_tables.h"

#include "host/console.h"
#include "host/gl_entry_points.h"

#include <cstdlib>
#include <cstring>

// The row texts, generated at build time from the files of shaders/.
extern const char* const shaderRowSources[];
// Declared alongside the row texts but not read by the code here.
extern const int shaderRowSourceCount;

namespace {

constexpr uint32_t fragment = GL_FRAGMENT_SHADER;

// Row n starts uncompiled: handle 0, status 0, no log, with text n of shaderRowSources as its
// source.
#define ROW(n) {0, fragment, shaderRowSources[n], 0, 0, nullptr}

// Each binding starts at location -1 and gets its real location when its program links.
#define FADERS {-1, "iFader0"}, {-1, "iFader1"}, {-1, "iFader2"}, {-1, "iFader3"}, \
               {-1, "iFader4"}, {-1, "iFader5"}, {-1, "iFader6"}, {-1, "iFader7"}
#define DIALS {-1, "iDial0"}, {-1, "iDial1"}, {-1, "iDial2"}, {-1, "iDial3"}, \
              {-1, "iDial4"}, {-1, "iDial5"}, {-1, "iDial6"}, {-1, "iDial7"}

// Each list gives a program's rows in attach order. Its first row differs from every other
// program's. Rows such as 34 and 28 appear in many lists and are compiled only once.
const uint16_t loadingBarRows[] = {38, 30, 27, 35, 21, 6, 37, 0, 16};
const uint16_t logoVantrelRows[] = {39, 34, 28, 6, 32, 36, 0, 5, 29};
const uint16_t textOverlayRows[] = {40, 34, 28, 30, 27, 33, 31, 4, 7, 16, 19, 8, 36, 12, 23, 11, 35, 14, 24, 2, 25};
const uint16_t postProcessRows[] = {41, 34, 28};
const uint16_t finalOutputRows[] = {42, 30, 27, 33, 31, 4, 7, 16, 19, 8, 36, 12, 23, 11, 35, 14, 24, 2, 1};
const uint16_t festraneGraffitiRows[] = {43, 34, 28};
const uint16_t scaleBallsRows[] = {44, 34, 28};
const uint16_t cubeSausageRows[] = {45, 34, 28, 26};
const uint16_t creditsRows[] = {46, 34, 28, 26};
const uint16_t greetingsRows[] = {47, 34, 28, 26, 3, 10, 9, 13, 15, 17, 18, 20, 22};

UniformBinding loadingBarUniforms[] = {{-1, "iResolution"}, {-1, "iProgress"}};
UniformBinding logoVantrelUniforms[] = {{-1, "iTime"}, {-1, "iResolution"}, FADERS};
UniformBinding textOverlayUniforms[] = {{-1, "iFontWidth"}, {-1, "iTime"},  {-1, "iResolution"},
                                        {-1, "iChannel0"},  {-1, "iFont"},  {-1, "iFSAA"}};
UniformBinding postProcessUniforms[] = {{-1, "iFSAA"}, {-1, "iResolution"}, {-1, "iChannel0"}, {-1, "iTime"}};
UniformBinding finalOutputUniforms[] = {{-1, "iFontWidth"}, {-1, "iTime"}, {-1, "iResolution"}, {-1, "iChannel0"},
                                        {-1, "iFont"}, {-1, "iShowDebugInfo"}, FADERS, DIALS};
UniformBinding festraneGraffitiUniforms[] = {{-1, "iResolution"}, {-1, "iTime"}, FADERS};
UniformBinding scaleBallsUniforms[] = {{-1, "iResolution"}, {-1, "iTime"}, FADERS};
UniformBinding cubeSausageUniforms[] = {{-1, "iResolution"}, {-1, "iTime"}, FADERS};
UniformBinding creditsUniforms[] = {{-1, "iResolution"}, {-1, "iTime"}, FADERS};
UniformBinding greetingsUniforms[] = {{-1, "iResolution"}, {-1, "iTime"}, FADERS};

// The counts come from the array sizes, so they cannot drift from the lists. The assertion keeps
// both below 256, which the uint8_t fields can hold.
template <size_t rowCount, size_t uniformCount>
constexpr ProgramEntry program(const uint16_t (&rows)[rowCount], UniformBinding (&uniforms)[uniformCount])
{
    static_assert(rowCount < 256 && uniformCount < 256);
    return {0, uint8_t(rowCount), uint8_t(uniformCount), rows, uniforms, 0, 0, nullptr};
}

// A zero-filled block of `length` bytes that always holds a terminating NUL,
// also for a reported length of 0.
char* zeroedLog(int32_t length)
{
    // One byte more than reported, so the block always ends in NUL: a reported length of 0 gives
    // one zero byte, and a negative length is treated as 0.
    return static_cast<char*>(std::calloc(static_cast<size_t>(length > 0 ? length : 0) + 1, 1));
}

// Shaders and programs report their status and log through calls of the
// same shape; these take the pair that fits the object.
using GetObjectIv = void(APIENTRYP)(GLuint, GLenum, GLint*);
using GetObjectLog = void(APIENTRYP)(GLuint, GLsizei, GLsizei*, GLchar*);

// The caller owns the returned block and releases it with std::free.
void fetchLog(GLuint object, GetObjectIv getiv, GetObjectLog getLog, int32_t& logLength, char*& log)
{
    GLint length = 0;
    getiv(object, GL_INFO_LOG_LENGTH, &length);
    logLength = length;
    log = zeroedLog(length);
    if (length > 0)
        getLog(object, length, nullptr, log);
}

// A status of 1 prints only `success`; anything else prints the length and text of a freshly
// fetched log, which is freed here.
void dumpLog(GLuint object, GLenum statusQuery, const char* success, GetObjectIv getiv, GetObjectLog getLog)
{
    GLint status = 0;
    getiv(object, statusQuery, &status);
    if (status == 1) {
        printMessage("%s", success);
        return;
    }
    printMessage("    FAILED.\n");
    int32_t length = 0;
    char* log = nullptr;
    fetchLog(object, getiv, getLog, length, log);
    printMessage("    Log length: %d\n", length);
    printMessage("    Error messages:\n%s\n", log);
    std::free(log);
}

} // namespace

// Entry n uses source text n, so shader row numbers in the lists are indices into both arrays.
ShaderEntry shaderTable[shaderCount] = {
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),  ROW(9),  ROW(10), ROW(11),
    ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17), ROW(18), ROW(19), ROW(20), ROW(21), ROW(22), ROW(23),
    ROW(24), ROW(25), ROW(26), ROW(27), ROW(28), ROW(29), ROW(30), ROW(31), ROW(32), ROW(33), ROW(34), ROW(35),
    ROW(36), ROW(37), ROW(38), ROW(39), ROW(40), ROW(41), ROW(42), ROW(43), ROW(44), ROW(45), ROW(46), ROW(47),
};

// The order must match the ProgramNumber values of the header, which index this table.
ProgramEntry programTable[programCount] = {
    program(loadingBarRows, loadingBarUniforms),
    program(logoVantrelRows, logoVantrelUniforms),
    program(textOverlayRows, textOverlayUniforms),
    program(postProcessRows, postProcessUniforms),
    program(finalOutputRows, finalOutputUniforms),
    program(festraneGraffitiRows, festraneGraffitiUniforms),
    program(scaleBallsRows, scaleBallsUniforms),
    program(cubeSausageRows, cubeSausageUniforms),
    program(creditsRows, creditsUniforms),
    program(greetingsRows, greetingsUniforms),
};

void compileShader(ShaderEntry& row)
{
    // Any nonzero handle, even one from a failed compile, makes this return at once, so a failed
    // row is never recompiled.
    if (row.handle != 0)
        return;
    GLuint shader = gl.glCreateShader(row.type);
    gl.glShaderSource(shader, 1, &row.source, nullptr);
    gl.glCompileShader(shader);
    GLint status = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    row.status = status;
    // The log is fetched only on failure; a successful row keeps logLength 0 and log null.
    if (row.status != 1)
        fetchLog(shader, gl.glGetShaderiv, gl.glGetShaderInfoLog, row.logLength, row.log);
    row.handle = shader;
}

void linkProgram(ProgramEntry& entry)
{
    // A new program object is created on every call; entry.handle is overwritten without being
    // checked first.
    GLuint program = gl.glCreateProgram();
    for (int i = 0; i < entry.shaderCount; ++i) {
        ShaderEntry& row = shaderTable[entry.shaderRows[i]];
        compileShader(row);
        gl.glAttachShader(program, row.handle);
    }
    gl.glLinkProgram(program);
    GLint status = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    entry.status = status;
    if (entry.status != 1)
        fetchLog(program, gl.glGetProgramiv, gl.glGetProgramInfoLog, entry.logLength, entry.log);
    // Locations are looked up whatever the link status; a name the linked program lacks gives -1.
    for (int i = 0; i < entry.uniformCount; ++i)
        entry.uniforms[i].location = gl.glGetUniformLocation(program, entry.uniforms[i].name);
    entry.handle = program;
}

// Linear search by string comparison; the first binding with a matching name wins.
int32_t uniformLocation(const ProgramEntry& entry, const char* name)
{
    for (int i = 0; i < entry.uniformCount; ++i)
        if (std::strcmp(entry.uniforms[i].name, name) == 0)
            return entry.uniforms[i].location;
    return -1;
}

void dumpShaderLog(uint32_t shader)
{
    printMessage("    Debugging shader with handle %d.\n", static_cast<int>(shader));
    dumpLog(shader, GL_COMPILE_STATUS, "    Shader compilation successful.\n", gl.glGetShaderiv, gl.glGetShaderInfoLog);
}

void dumpProgramLog(uint32_t program)
{
    printMessage("    Debugging program with handle %d.\n", static_cast<int>(program));
    dumpLog(program, GL_LINK_STATUS, "    Program linking successful.\n", gl.glGetProgramiv, gl.glGetProgramInfoLog);
}
