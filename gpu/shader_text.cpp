/*
 * Builds a row's single shader text from its row file by replacing each quoted include line with
 * the included file's text, and maps compile-log locations back to those files. expandShaderText
 * checks and reads the row file, then hands it to Expansion, whose expand and include call each
 * other recursively: include resolves a name against the including folder, the search path and the
 * built-in copies, enforces the folder, depth, count, size and cycle bounds, and notes every file
 * it touches. mark builds the line map that mapCompileLog later reads, declaresUniform scans
 * comment-free text for a declarator by name, and keptName keeps file names alive for the line
 * maps.
 */
#include "gpu/shader_text.h"

#include "platform/files.h"

#include <cctype>
#include <cstring>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The quoted file name of an include line; empty when the line is no include.
// Sets `malformed` for an include without a quoted name.
std::string includedName(const std::string& line, bool& malformed)
{
    // Only the first token after leading blanks counts, so an indented include is recognised while
    // a line that mentions #include further along is copied as text.
    malformed = false;
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, 8, "#include") != 0)
        return {};
    size_t open = line.find('"', i + 8);
    size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    // No opening quote, no closing quote, an empty name or a NUL between the quotes all make the
    // line malformed rather than plain text; for example `#include <a.glsl>` has no quote and is
    // refused.
    if (close == std::string::npos || close == open + 1 || line.find('\0', open) < close) {
        malformed = true;
        return {};
    }
    return line.substr(open + 1, close - open - 1);
}

// The name of `file` (a resolved path) relative to the first of `folders`
// (resolved too) that holds it, or empty when none does.
std::string nameInside(const fs::path& file, const std::vector<fs::path>& folders)
{
    for (const fs::path& folder : folders) {
        // lexically_relative gives an empty path when the two share no root, and a path starting
        // with .. when the file lies beside or above the folder; both mean it is not inside.
        const fs::path relative = file.lexically_relative(folder);
        if (!relative.empty() && *relative.begin() != "..")
            return relative.generic_string();
    }
    return {};
}

std::string mebibytes(size_t bytes)
{
    // Whole mebibytes, rounded down: maxRowText (4 << 20) prints as "4 MiB".
    return std::to_string(bytes >> 20) + " MiB";
}

// One expansion of a row: the search rules, the output and error it fills, and the running counts
// the bounds are checked against, living for one expandShaderText call.
struct Expansion {
    const IncludeSearch& search;
    std::vector<fs::path> folders; // where files may come from, resolved
    ExpandedText& out;
    std::string& error;
    // Lines written to out.text so far; the next line written is line lineCount + 1 of the row's
    // text.
    int lineCount = 0;
    int includes = 0;
    size_t textRead = 0;
    // Shown names, so the cycle check in enter compares files by the name they are shown with.
    std::vector<std::string> expanding; // the files being expanded, outermost first
    std::set<fs::path> listed;          // out.files as a set

    void note(const fs::path& file)
    {
        // A path goes into out.files only on its first note, keeping that list in first-seen order
        // without repeats.
        if (listed.insert(file).second)
            out.files.push_back(file);
    }

    // The lines that follow come from `file`, starting at `fileLine`.
    void mark(const std::string& file, int fileLine)
    {
        SourceLines stretch = {lineCount + 1, keptName(file), fileLine};
        if (!out.lines.empty() && out.lines.back().firstLine == stretch.firstLine)
            out.lines.back() = stretch;
        else
            out.lines.push_back(stretch);
    }

    // `folder` is where relative includes of this text are looked for first
    // (empty for text that is not on disk).
    bool expand(const std::string& text, const std::string& shownName, const fs::path& folder)
    {
        expanding.push_back(shownName);
        mark(shownName, 1);
        std::istringstream lines(text);
        std::string line;
        int number = 0;
        while (std::getline(lines, line)) {
            ++number;
            bool malformed = false;
            std::string name = includedName(line, malformed);
            std::string where = shownName + ":" + std::to_string(number);
            if (malformed) {
                error = where + ": malformed include, expected #include \"file\"";
                return false;
            }
            // Plain lines are copied with a newline; the include line itself is dropped, which is
            // why the numbering of this file resumes through mark afterwards.
            if (name.empty()) {
                out.text += line;
                out.text += '\n';
                ++lineCount;
                continue;
            }
            if (!include(name, folder, where))
                return false;
            // The text continues with the line after the include, so the stretch resumes at number
            // + 1 of this file.
            mark(shownName, number + 1);
        }
        expanding.pop_back();
        return true;
    }

    bool refuse(const std::string& where, const std::string& name, const std::string& why)
    {
        error = where + ": included file \"" + name + "\" " + why;
        return false;
    }

    bool include(const std::string& name, const fs::path& folder, const std::string& where)
    {
        // Checks run in order: absolute name, nesting depth, include count, then lookup; any
        // refusal stops the whole row.
        if (fs::path(name).has_root_path())
            return refuse(where, name, "refused: an absolute path; includes are looked for inside the shader folder");
        // expanding holds the current file and its includers, so a file at level k has k + 1
        // entries; an include from level 32 (33 entries) is the first refused, making level 32 the
        // deepest allowed.
        if (int(expanding.size()) > maxIncludeDepth)
            return refuse(where, name, "refused: includes nest more than " + std::to_string(maxIncludeDepth) +
                                           " deep");
        // Counted before the file is looked up and again for every repeat, so a file included
        // twice uses two of maxIncludedFiles.
        if (++includes > maxIncludedFiles)
            return refuse(where, name, "refused: a row includes at most " + std::to_string(maxIncludedFiles) +
                                           " files");
        std::error_code ignored;
        std::vector<fs::path> lookedAt;
        fs::path candidate;
        if (!folder.empty())
            lookedAt.push_back(folder / name);
        for (const fs::path& searched : search.searchPath)
            lookedAt.push_back(searched / name);
        // The including file's folder is tried first, then each searchPath folder in order; the
        // first place that exists wins, even if it later proves unreadable or outside the folders.
        for (const fs::path& place : lookedAt)
            if (fs::exists(place, ignored)) {
                candidate = place;
                break;
            }
        if (candidate.empty()) {
            // A built-in copy is used only when no file exists on disk, so a file in the folders
            // takes precedence over it.
            const char* builtIn = search.builtIn ? search.builtIn(name) : nullptr;
            if (!builtIn) {
                // Watched for: the file may come.
                for (const fs::path& place : lookedAt)
                    note(place);
                return refuse(where, name, "not found");
            }
            // Built-in text is shown and cycle-checked by its include name and expanded with no
            // folder, so its own includes are looked for only in searchPath and the built-ins.
            if (!enter(where, name, name))
                return false;
            const size_t size = std::strlen(builtIn);
            // Comparing against the remaining budget instead of adding to textRead cannot
            // overflow, since textRead stays at or below maxRowText.
            if (size > maxRowText - textRead)
                return refuse(where, name, "refused: the row's text would pass " + mebibytes(maxRowText));
            textRead += size;
            return expand(builtIn, name, fs::path());
        }
        std::error_code resolving;
        // canonical resolves symbolic links, so the inside-the-folders check below judges where
        // the file really lies.
        const fs::path file = fs::canonical(candidate, resolving);
        if (file.empty()) {
            note(candidate);
            error = where + ": cannot read included file \"" + name + "\": " + resolving.message();
            return false;
        }
        // The name relative to the first folder holding it is what logs, the line map and the
        // cycle check use, such as lib/include/a.glsl.
        const std::string shown = nameInside(file, folders);
        if (shown.empty()) {
            note(candidate);
            return refuse(where, name, "refused: it lies outside the shader folder");
        }
        note(file);
        if (!enter(where, name, shown))
            return false;
        std::string text, what;
        // Only the budget left for this row is allowed, so tooBig means the row's files together
        // would pass maxRowText, not this file alone.
        switch (readRegularFile(file, maxRowText - textRead, text, what)) {
        case ReadFile::done:
            break;
        case ReadFile::notRegular:
            return refuse(where, name, "is " + what + ", not a regular file");
        case ReadFile::tooBig:
            return refuse(where, name, "refused: the row's text would pass " + mebibytes(maxRowText));
        case ReadFile::failed:
            error = where + ": cannot read included file \"" + name + "\": " + what;
            return false;
        }
        textRead += text.size();
        // This file's own folder becomes the first place its includes are looked for.
        return expand(text, shown, file.parent_path());
    }

    // Refuses a file that is being expanded already.
    bool enter(const std::string& where, const std::string& name, const std::string& shown)
    {
        // Only files on the current chain of includers are refused: a file included twice one
        // after the other is a repeat, not a cycle.
        for (const std::string& opened : expanding)
            if (opened == shown)
                return refuse(where, name, "refused: an include cycle through " + shown);
        return true;
    }
};

bool isIdentifierChar(char ch)
{
    // The cast keeps std::isalnum defined for chars with the high bit set.
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_';
}

// The text without its comments; line breaks are kept.
std::string withoutComments(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A line comment is dropped up to its newline, which is kept; at the end of the text
        // nothing is added.
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n')
                ++i;
            if (i < text.size())
                out += '\n';
        } else if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            // The whole block comment becomes one space so tokens on either side stay apart; an
            // unclosed one runs to the end. i stops on the '/' of the closing mark and the loop
            // step moves past it.
            i = end == std::string_view::npos ? text.size() : end + 1;
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

// The declared name of one declarator ("iTime", "iDial[8]", "x = 1.").
std::string_view declaredName(std::string_view declarator)
{
    // Cutting at [ or = leaves what precedes an array size or initialiser; trailing non-identifier
    // characters are trimmed and the last identifier taken, so "highp float iDial[8]" gives iDial.
    declarator = declarator.substr(0, declarator.find_first_of("[="));
    size_t end = declarator.size();
    while (end > 0 && !isIdentifierChar(declarator[end - 1]))
        --end;
    size_t start = end;
    while (start > 0 && isIdentifierChar(declarator[start - 1]))
        --start;
    return declarator.substr(start, end - start);
}

} // namespace

bool expandShaderText(const fs::path& file, const std::string& shownName, const IncludeSearch& search,
                      ExpandedText& out, std::string& error)
{
    // out is cleared first, so after a failure it holds only what this call noted up to the stop.
    out = {};
    std::error_code ignored;
    Expansion expansion{search, {}, out, error, 0, 0, 0, {}, {}};
    for (const fs::path& folder : search.searchPath) {
        // A search folder that fails to resolve is left out of the folders files may come from.
        fs::path resolved = fs::weakly_canonical(folder, ignored);
        if (!resolved.empty())
            expansion.folders.push_back(resolved);
    }
    // Watched by its own name, which may be a link to the file.
    expansion.note(file);
    // The row file itself must resolve and lie inside a folder, like any include.
    const fs::path path = fs::canonical(file, ignored);
    if (path.empty()) {
        error = "cannot read " + shownName + ": " + ignored.message();
        return false;
    }
    // With no search path, the row file's own folder is the only folder allowed.
    if (expansion.folders.empty())
        expansion.folders.push_back(path.parent_path());
    if (nameInside(path, expansion.folders).empty()) {
        error = shownName + " refused: it lies outside the shader folder";
        return false;
    }
    std::string text, what;
    switch (readRegularFile(path, maxRowText, text, what)) {
    case ReadFile::done:
        break;
    case ReadFile::notRegular:
        error = shownName + " is " + what + ", not a regular file";
        return false;
    case ReadFile::tooBig:
        error = shownName + " refused: the row's text would pass " + mebibytes(maxRowText);
        return false;
    case ReadFile::failed:
        error = "cannot read " + shownName + ": " + what;
        return false;
    }
    // The row file's size counts against the same per-row budget its includes share.
    expansion.textRead = text.size();
    return expansion.expand(text, shownName, path.parent_path());
}

std::string mapCompileLog(std::string_view log, const SourceLines* lines, int lineCount)
{
    if (lineCount == 0)
        return std::string(log);
    std::string out;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        std::string_view line = log.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at + 1);
        at = end == std::string_view::npos ? log.size() : end + 1;

        // [ERROR: |WARNING: ]0:LINE... or 0(LINE)...
        size_t i = 0;
        // At most one prefix can match; start keeps the position after it so the prefix is copied
        // back before the file name.
        for (std::string_view prefix : {"ERROR: ", "WARNING: "})
            if (line.substr(0, prefix.size()) == prefix)
                i = prefix.size();
        const size_t start = i;
        // A location is 0 followed by : or (, with room for at least one more character; anything
        // else is copied as it is.
        if (line.substr(i, 1) != "0" || line.size() < i + 3 || (line[i + 1] != ':' && line[i + 1] != '(')) {
            out += line;
            continue;
        }
        const bool parenthesised = line[i + 1] == '(';
        i += 2;
        size_t digits = i;
        int number = 0;
        // At most 9 digits are read, which keeps number within int.
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && i - digits < 9)
            number = number * 10 + (line[i++] - '0');
        // No digits, or a parenthesised form not closed by ), is not treated as a location.
        if (i == digits || (parenthesised && line.substr(i, 1) != ")")) {
            out += line;
            continue;
        }
        const SourceLines* stretch = nullptr;
        // The stretches ascend by firstLine, so the last one starting at or before the reported
        // line holds it. Example: stretches {1,row,1}, {3,a,1}, {13,row,4} and "0:15(5): error"
        // pick {13,row,4}, giving "row:6(5): error".
        for (int k = 0; k < lineCount; ++k)
            if (lines[k].firstLine <= number)
                stretch = &lines[k];
        if (!stretch) {
            out += line;
            continue;
        }
        const int fileLine = stretch->fileLine + (number - stretch->firstLine);
        out += line.substr(0, start);
        out += stretch->file;
        out += parenthesised ? '(' : ':';
        out += std::to_string(fileLine);
        out += line.substr(i);
    }
    return out;
}

bool declaresUniform(std::string_view text, std::string_view name)
{
    const std::string code = withoutComments(text);
    size_t at = 0;
    while ((at = code.find("uniform", at)) != std::string::npos) {
        // uniform must stand as a whole word, so names such as myuniform or uniforms are passed
        // over.
        const bool word = (at == 0 || !isIdentifierChar(code[at - 1])) &&
                          (at + 7 >= code.size() || !isIdentifierChar(code[at + 7]));
        at += 7;
        if (!word)
            continue;
        // The declaration runs to the next semicolon, or to the end of the text when there is
        // none.
        const size_t end = code.find(';', at);
        std::string_view declaration = std::string_view(code).substr(at, end == std::string::npos ? std::string::npos
                                                                                                    : end - at);
        // "uniform float a, b[2];": the first declarator follows the type.
        size_t comma = 0;
        while (true) {
            size_t next = declaration.find(',', comma);
            std::string_view declarator = declaration.substr(comma, next == std::string_view::npos
                                                                        ? std::string_view::npos
                                                                        : next - comma);
            // The first declarator still carries the type words; declaredName takes its last
            // identifier, so the type never matches.
            if (declaredName(declarator) == name)
                return true;
            if (next == std::string_view::npos)
                break;
            comma = next + 1;
        }
    }
    return false;
}

const char* keptName(const std::string& name)
{
    // std::set nodes never move, so each returned pointer stays valid for the rest of the run, and
    // equal names share one pointer.
    static std::set<std::string> names;
    return names.insert(name).first->c_str();
}
