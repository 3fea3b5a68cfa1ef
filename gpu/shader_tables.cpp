/*
 * Compiles the rows of shaderTable and links the programs of programTable, keeping in each entry
 * its handle, its status and, on failure, a heap log. linkProgram compiles each attached row on
 * demand, so a row shared by several programs is compiled once. compileShader rewrites a failed
 * row's log to name the row and its file. The other calls report on entries afterwards (logs,
 * uniforms set but undeclared, uniforms active but unbound), and releaseShaderRows detaches and
 * deletes the row objects.
 */
#include "gpu/shader_tables.h"

#include "platform/console.h"
#include "platform/gl_entry_points.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A zero-filled block of `length` bytes that always holds a terminating NUL,
// also for a reported length of 0.
char* zeroedLog(int32_t length)
{
    // The extra byte keeps the block terminated even when the length counts no NUL or is 0, so the
    // log can always be printed as a string.
    return static_cast<char*>(std::calloc(static_cast<size_t>(length > 0 ? length : 0) + 1, 1));
}

// Shaders and programs report their status and log through calls of the
// same shape; these take the pair that fits the object.
using GetObjectIv = void(APIENTRYP)(GLuint, GLenum, GLint*);
using GetObjectLog = void(APIENTRYP)(GLuint, GLsizei, GLsizei*, GLchar*);

// Stores a log the caller must free; with a reported length of 0 the log is an empty string rather
// than null, and no log is read.
void fetchLog(GLuint object, GetObjectIv getiv, GetObjectLog getLog, int32_t& logLength, char*& log)
{
    GLint length = 0;
    getiv(object, GL_INFO_LOG_LENGTH, &length);
    logLength = length;
    log = zeroedLog(length);
    if (length > 0)
        getLog(object, length, nullptr, log);
}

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

// A failed row of the table: its log names the row and its file and points
// into the files its text came from.
void nameFilesInLog(ShaderEntry& row)
{
    // Entries outside shaderTable, such as copies, keep the driver's log as it is, since no row
    // number or line map belongs to them.
    if (&row < shaderTable || &row >= shaderTable + shaderCount)
        return;
    const int number = int(&row - shaderTable);
    const RowLineMap& lines = shaderRowLines[number];
    // The new log is the heading "row N (file):" followed by the driver's log passed through the
    // row's line map; it replaces the old block.
    std::string log = "row " + std::to_string(number) + " (" + shaderRowFiles[number] + "):\n" +
                      mapCompileLog(row.log, lines.lines, lines.count);
    std::free(row.log);
    row.log = zeroedLog(int32_t(log.size()));
    std::memcpy(row.log, log.data(), log.size());
}

} // namespace

void compileShader(ShaderEntry& row)
{
    // A nonzero handle means already compiled, also after a failed compile, since the handle is
    // stored either way; the handle must be cleared to compile again, as reloadRow does.
    if (row.handle != 0)
        return;
    GLuint shader = gl.glCreateShader(row.type);
    gl.glShaderSource(shader, 1, &row.source, nullptr);
    gl.glCompileShader(shader);
    GLint status = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    row.status = status;
    if (row.status != 1) {
        fetchLog(shader, gl.glGetShaderiv, gl.glGetShaderInfoLog, row.logLength, row.log);
        nameFilesInLog(row);
    }
    row.handle = shader;
}

void linkProgram(ProgramEntry& entry)
{
    GLuint program = gl.glCreateProgram();
    // Each attached row is compiled here if it has not been, so linking alone builds a program
    // from an untouched table.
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
    // Locations are looked up even after a failed link; glGetUniformLocation then yields -1 for
    // every name.
    for (int i = 0; i < entry.uniformCount; ++i)
        entry.uniforms[i].location = gl.glGetUniformLocation(program, entry.uniforms[i].name);
    entry.handle = program;
}

// With MIRELDA_BREAK_ROW unset or empty, nothing changes and true is returned; otherwise the named
// row's source gets an #error appended so that it fails to compile.
bool breakRowForTests(std::string& error)
{
    const char* value = std::getenv("MIRELDA_BREAK_ROW");
    if (!value || !*value)
        return true;
    char* end = nullptr;
    const long row = std::strtol(value, &end, 10);
    // The whole value must be a number in range: "3" passes, while "3x", "-1" or shaderCount
    // itself fail with a message.
    if (*end != '\0' || row < 0 || row >= shaderCount) {
        error = std::string("MIRELDA_BREAK_ROW: expected a row number from 0 to ") + std::to_string(shaderCount - 1) +
                ", got \"" + value + "\"";
        return false;
    }
    // Static so the c_str handed to the table outlives this call.
    static std::string broken;
    broken = std::string(shaderTable[row].source) + "\n#error MIRELDA_BREAK_ROW asks this row to fail\n";
    shaderTable[row].source = broken.c_str();
    return true;
}

void releaseShaderRows()
{
    // Without the release entry points nothing is detached or deleted and the handles stay as they
    // are.
    if (!glRelease.glDetachShader || !glRelease.glDeleteShader)
        return;
    for (const ProgramEntry& program : programTable) {
        if (program.handle == 0)
            continue;
        for (int i = 0; i < program.shaderCount; ++i) {
            const uint32_t row = shaderTable[program.shaderRows[i]].handle;
            if (row != 0)
                glRelease.glDetachShader(program.handle, row);
        }
    }
    for (ShaderEntry& row : shaderTable) {
        if (row.handle != 0)
            glRelease.glDeleteShader(row.handle);
        row.handle = 0;
    }
}

void printUndeclaredUniforms(const ProgramEntry& entry)
{
    const bool inTable = &entry >= programTable && &entry < programTable + programCount;
    const int number = inTable ? int(&entry - programTable) : -1;
    for (int i = 0; i < entry.uniformCount; ++i) {
        const UniformBinding& binding = entry.uniforms[i];
        // A location other than -1 means the uniform is active in the linked program; only the
        // missing ones are checked against the rows' source, so a declared but unused uniform goes
        // unreported.
        if (binding.location != -1)
            continue;
        bool declared = false;
        for (int k = 0; k < entry.shaderCount && !declared; ++k)
            declared = declaresUniform(shaderTable[entry.shaderRows[k]].source, binding.name);
        if (!declared)
            printMessage("    Warning: program %d (%s) sets uniform %s, which none of its rows declares.\n", number,
                         inTable ? programSources[number].name : "not in the table", binding.name);
    }
}

void printUnboundUniforms(const ProgramEntry& entry)
{
    if (entry.status != 1)
        return;
    const bool inTable = &entry >= programTable && &entry < programTable + programCount;
    const int number = inTable ? int(&entry - programTable) : -1;
    GLint count = 0, longest = 0;
    gl.glGetProgramiv(entry.handle, GL_ACTIVE_UNIFORMS, &count);
    gl.glGetProgramiv(entry.handle, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    std::vector<char> buffer(static_cast<size_t>(longest > 0 ? longest : 0) + 1);
    std::vector<std::string> told;
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.glGetActiveUniform(entry.handle, GLuint(i), GLsizei(buffer.size()), &length, &size, &type, buffer.data());
        // "colours[0]" for an array, "light.colour" for a member of a struct.
        std::string name(buffer.data(), static_cast<size_t>(length > 0 ? length : 0));
        // Cutting at the first '[' or '.' reports an array or a struct once, by its base name:
        // "light" for "light.colour". Names already told are skipped below.
        name = name.substr(0, name.find_first_of("[."));
        bool bound = false;
        for (int k = 0; k < entry.uniformCount && !bound; ++k)
            bound = name == entry.uniforms[k].name;
        const bool builtIn = name.rfind("gl_", 0) == 0;
        if (bound || builtIn || name.empty() || std::find(told.begin(), told.end(), name) != told.end())
            continue;
        told.push_back(name);
        // The first attached row whose source declares the name is named in the warning, if there
        // is one.
        int row = -1;
        for (int k = 0; k < entry.shaderCount && row < 0; ++k)
            if (declaresUniform(shaderTable[entry.shaderRows[k]].source, name))
                row = entry.shaderRows[k];
        const std::string declared =
            row < 0 ? std::string() : " of row " + std::to_string(row) + " (" + shaderRowFiles[row] + ")";
        printMessage("    Warning: program %d (%s) uses uniform %s%s, which programs.txt does not bind: the show never "
                     "sets it.\n",
                     number, inTable ? programSources[number].name : "not in the table", name.c_str(),
                     declared.c_str());
    }
}

int32_t uniformLocation(const ProgramEntry& entry, const char* name)
{
    // Linear search by name; -1 for a name the entry does not bind, the same value GL gives for an
    // inactive uniform.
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
