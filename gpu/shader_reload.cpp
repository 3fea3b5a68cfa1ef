#include "gpu/shader_reload.h"

#include "gpu/shader_tables.h"
#include "gpu/shader_text.h"
#include "platform/console.h"
#include "platform/gl_entry_points.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct FileStamp {
    fs::path path;
    fs::file_time_type written;
    std::uintmax_t size;
};

struct FolderRow {
    std::string text;
    std::vector<SourceLines> lines;
    std::vector<FileStamp> files;
};

bool rowsFromFolder = false;
fs::path rowFolder;
FolderRow folderRows[shaderCount];
std::chrono::steady_clock::time_point lastCheck;

FileStamp stampOf(const fs::path& path)
{
    std::error_code ignored;
    FileStamp stamp{path, fs::last_write_time(path, ignored), 0};
    stamp.size = fs::file_size(path, ignored);
    return stamp;
}

bool changed(const FileStamp& stamp)
{
    FileStamp now = stampOf(stamp.path);
    return now.written != stamp.written || now.size != stamp.size;
}

IncludeSearch folderSearch()
{
    IncludeSearch search;
    search.searchPath = {rowFolder};
    search.builtIn = [](std::string_view name) -> const char* {
        for (const BuiltInInclude* include = builtInIncludes; include->name; ++include)
            if (name == include->name)
                return include->text;
        return nullptr;
    };
    return search;
}

// Reads row `row` into `out`. The files are stamped also when reading fails,
// so that a broken file is reported once per change and its mending is seen:
// what was read up to the fault and the file at fault, for a missing include
// every place it was looked for.
bool readRow(int row, FolderRow& out, std::string& error)
{
    ExpandedText text;
    const bool read = expandShaderText(rowFolder / shaderRowFiles[row], shaderRowFiles[row], folderSearch(), text,
                                       error);
    out.files.clear();
    for (const fs::path& file : text.files)
        out.files.push_back(stampOf(file));
    if (!read)
        return false;
    out.text = std::move(text.text);
    out.lines = std::move(text.lines);
    return true;
}

// Lets go of the GL object and the log of a row or program entry that no
// table holds any more.
template <typename Entry, typename Delete>
void discardEntry(Entry& entry, Delete deleteObject)
{
    if (entry.handle != 0 && deleteObject)
        deleteObject(entry.handle);
    std::free(entry.log);
    entry.handle = 0;
    entry.log = nullptr;
    entry.logLength = 0;
}

void discard(ShaderEntry& entry)
{
    discardEntry(entry, glRelease.glDeleteShader);
}

void discard(ProgramEntry& entry)
{
    discardEntry(entry, glRelease.glDeleteProgram);
}

void useFolderText(int row)
{
    shaderTable[row].source = folderRows[row].text.c_str();
    shaderRowLines[row] = {folderRows[row].lines.data(), int(folderRows[row].lines.size())};
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

bool rowsReadFromFolder()
{
    return rowsFromFolder;
}

bool readRowsFromFolder(const std::string& folder, std::string& error)
{
    std::error_code ignored;
    if (!fs::is_directory(folder, ignored)) {
        error = "\"" + folder + "\" is not a folder";
        return false;
    }
    rowFolder = fs::absolute(folder, ignored);
    for (int row = 0; row < shaderCount; ++row) {
        if (!readRow(row, folderRows[row], error))
            return false;
        useFolderText(row);
    }
    rowsFromFolder = true;
    lastCheck = std::chrono::steady_clock::now();
    return true;
}

void reloadChangedRows()
{
    if (!rowsFromFolder || millisecondsSince(lastCheck) < 250.0)
        return;
    lastCheck = std::chrono::steady_clock::now();
    for (int row = 0; row < shaderCount; ++row) {
        const std::vector<FileStamp>& files = folderRows[row].files;
        if (std::any_of(files.begin(), files.end(), changed))
            reloadRow(row);
    }
}

bool reloadRow(int row)
{
    const auto start = std::chrono::steady_clock::now();
    const char* file = shaderRowFiles[row];
    FolderRow next;
    std::string error;
    const bool read = readRow(row, next, error);
    // The next check compares with the files as this attempt found them.
    folderRows[row].files = std::move(next.files);
    if (!read) {
        printMessage("++++ Row %d (%s) not reloaded: %s; the last good text stays in use.\n", row, file,
                     error.c_str());
        return false;
    }

    // The new text compiles as a row of its own: its log is told like the
    // row's, with the new line map.
    ShaderEntry& entry = shaderTable[row];
    const ShaderEntry kept = entry;
    const RowLineMap keptLines = shaderRowLines[row];
    entry.handle = 0;
    entry.source = next.text.c_str();
    entry.status = 0;
    entry.log = nullptr;
    entry.logLength = 0;
    shaderRowLines[row] = {next.lines.data(), int(next.lines.size())};
    compileShader(entry);
    bool good = entry.status == 1;
    if (!good)
        printMessage("    Compiler Error. Log:\n%s\n\n", entry.log);

    // Link every program that attaches the row, into entries of their own
    // until all of them have linked.
    std::vector<int> programs;
    std::vector<ProgramEntry> linked;
    std::vector<std::vector<UniformBinding>> bindings;
    for (int p = 0; p < programCount && good; ++p) {
        const ProgramEntry& program = programTable[p];
        bool attaches = false;
        for (int k = 0; k < program.shaderCount; ++k)
            attaches = attaches || program.shaderRows[k] == row;
        if (!attaches)
            continue;
        programs.push_back(p);
        bindings.emplace_back(program.uniforms, program.uniforms + program.uniformCount);
        ProgramEntry candidate = program;
        candidate.uniforms = bindings.back().data();
        candidate.log = nullptr;
        candidate.logLength = 0;
        linkProgram(candidate);
        if (candidate.status != 1) {
            printMessage("    Linker Error. Log:\nprogram %d (%s):\n%s\n\n", p, programSources[p].name,
                         candidate.log);
            good = false;
        }
        linked.push_back(candidate);
    }
    if (!good) {
        // Nothing of the attempt stays: its objects and logs go.
        for (ProgramEntry& candidate : linked)
            discard(candidate);
        discard(entry);
        entry = kept;
        shaderRowLines[row] = keptLines;
        printMessage("++++ Row %d (%s) not reloaded: the last good text stays in use.\n", row, file);
        return false;
    }

    // The replaced objects go: the programs first, which hold the old row's
    // object, then that object (with the log of a row that had failed).
    folderRows[row].text = std::move(next.text);
    folderRows[row].lines = std::move(next.lines);
    useFolderText(row);
    for (size_t k = 0; k < programs.size(); ++k) {
        ProgramEntry& program = programTable[programs[k]];
        discard(program);
        program.handle = linked[k].handle;
        program.status = linked[k].status;
        std::memcpy(program.uniforms, bindings[k].data(), bindings[k].size() * sizeof(UniformBinding));
        printUndeclaredUniforms(program);
        printUnboundUniforms(program);
    }
    ShaderEntry replaced = kept;
    discard(replaced);
    printMessage("++++ Row %d (%s) reloaded in %.0f ms (compiled, %d program%s linked).\n", row, file,
                 millisecondsSince(start), int(programs.size()), programs.size() == 1 ? "" : "s");
    return true;
}
