#include "gpu/shader_reload.h"

#include "gpu/shader_tables.h"
#include "gpu/shader_text.h"
#include "platform/console.h"
#include "platform/gl_entry_points.h"

#include <chrono>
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

// Reads row `row` into `out`; the files are stamped also when reading fails,
// so that a broken file is reported once per change.
bool readRow(int row, FolderRow& out, std::string& error)
{
    ExpandedText text;
    const bool read = expandShaderText(rowFolder / shaderRowFiles[row], shaderRowFiles[row], folderSearch(), text,
                                       error);
    out.files.clear();
    if (text.files.empty())
        text.files.push_back(rowFolder / shaderRowFiles[row]);
    for (const fs::path& file : text.files)
        out.files.push_back(stampOf(file));
    if (!read)
        return false;
    out.text = std::move(text.text);
    out.lines = std::move(text.lines);
    return true;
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
    for (int row = 0; row < shaderCount; ++row)
        for (const FileStamp& file : folderRows[row].files)
            if (changed(file)) {
                reloadRow(row);
                break;
            }
}

bool reloadRow(int row)
{
    const auto start = std::chrono::steady_clock::now();
    const char* file = shaderRowFiles[row];
    FolderRow next;
    std::string error;
    if (!readRow(row, next, error)) {
        folderRows[row].files = next.files;
        printMessage("++++ Row %d (%s) not reloaded: %s\n", row, file, error.c_str());
        return false;
    }

    // The new text compiles as a row of its own: its log is told like the
    // row's, with the new line map.
    ShaderEntry& entry = shaderTable[row];
    const ShaderEntry kept = entry;
    const RowLineMap keptLines = shaderRowLines[row];
    folderRows[row].files = next.files;
    entry.handle = 0;
    entry.source = next.text.c_str();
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
        linkProgram(candidate);
        if (candidate.status != 1) {
            printMessage("    Linker Error. Log:\nprogram %d (%s):\n%s\n\n", p, programSources[p].name,
                         candidate.log);
            good = false;
        }
        linked.push_back(candidate);
    }
    if (!good) {
        entry = kept;
        shaderRowLines[row] = keptLines;
        printMessage("++++ Row %d (%s) not reloaded: the last good text stays in use.\n", row, file);
        return false;
    }

    folderRows[row].text = std::move(next.text);
    folderRows[row].lines = std::move(next.lines);
    useFolderText(row);
    for (size_t k = 0; k < programs.size(); ++k) {
        ProgramEntry& program = programTable[programs[k]];
        program.handle = linked[k].handle;
        program.status = linked[k].status;
        program.log = nullptr;
        program.logLength = 0;
        std::memcpy(program.uniforms, bindings[k].data(), bindings[k].size() * sizeof(UniformBinding));
        printUndeclaredUniforms(program);
        printUnboundUniforms(program);
    }
    printMessage("++++ Row %d (%s) reloaded in %.0f ms (compiled, %d program%s linked).\n", row, file,
                 millisecondsSince(start), int(programs.size()), programs.size() == 1 ? "" : "s");
    return true;
}
